// HID devices on Windows: the HID interfaces that SetupAPI lists, opened with CreateFileW and
// spoken to with HidD_GetAttributes, HidD_SetFeature, HidD_GetFeature and HidD_FlushQueue; or,
// when the transport setting says "casesim", the simulated case controller's process over its
// named pipe (platform/hid/casesim/casesim_link.h); the setting (platform/hid/hid_transport.h) is
// read at every call, as on Linux.
#include <string>
#include <vector>

#include "platform/core/service_slot.h"
#include "platform/hid/hid.h"
#include "platform/hid/hid_transport.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

#include <setupapi.h>
extern "C" {  // MinGW's hidsdi.h declares no linkage of its own
#include <hidsdi.h>
}

namespace platform {
namespace {

// Owns one opened device handle, and UniqueHandle closes it when the object goes. Each method is a
// single HidD call whose failure shows as false or nullopt.
class Win32HidDevice final : public HidDevice {
 public:
  explicit Win32HidDevice(win32::UniqueHandle handle) : handle_(std::move(handle)) {}

  std::optional<HidAttributes> Attributes() override {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!::HidD_GetAttributes(handle_.get(), &attributes)) {
      return std::nullopt;
    }
    return HidAttributes{attributes.VendorID, attributes.ProductID, attributes.VersionNumber};
  }
  bool SetFeature(const FeatureReport& report) override {
    // HidD_SetFeature takes a non-const buffer, so it gets a copy and the caller's const report is
    // not handed to it.
    FeatureReport copy = report;
    return ::HidD_SetFeature(handle_.get(), copy.data(), static_cast<ULONG>(copy.size())) != 0;
  }
  bool GetFeature(FeatureReport& report) override {
    // On input report[0] names the report ID. On success the call fills all 8 bytes of the
    // caller's array in place.
    return ::HidD_GetFeature(handle_.get(), report.data(), static_cast<ULONG>(report.size())) != 0;
  }
  bool FlushQueue() override { return ::HidD_FlushQueue(handle_.get()) != 0; }

 private:
  win32::UniqueHandle handle_;
};

class SetupApiHid final : public HidService {
 public:
  // Walks every present device of the HID class, then each HID interface of that device, reading
  // each interface's device path. Paths come out in that order, each once.
  std::vector<std::wstring> EnumerateInterfaces() override {
    std::vector<std::wstring> paths;
    ::GUID hid_class{};
    ::HidD_GetHidGuid(&hid_class);
    HDEVINFO devices =
        ::SetupDiGetClassDevsW(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) {
      return paths;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (::DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
      SP_DEVICE_INTERFACE_DATA interface_data{};
      interface_data.cbSize = sizeof interface_data;
      for (::DWORD member = 0;
           ::SetupDiEnumDeviceInterfaces(devices, &device, &hid_class, member, &interface_data);
           ++member) {
        ::DWORD size = 0;
        // The first call, with no buffer, only asks for the needed size and is expected to fail
        // with ERROR_INSUFFICIENT_BUFFER. Any other error breaks only the inner loop, so listing
        // goes on with the next device.
        if (!::SetupDiGetDeviceInterfaceDetailW(devices, &interface_data, nullptr, 0, &size,
                                                nullptr) &&
            ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
          break;
        }
        std::vector<BYTE> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        // A size too small for the detail struct also ends this device's interfaces, and the
        // detail call is then never made.
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ||
            !::SetupDiGetDeviceInterfaceDetailW(devices, &interface_data, detail, size, nullptr,
                                                nullptr)) {
          break;
        }
        std::wstring path(detail->DevicePath);
        // A linear search over the paths found so far drops an interface path already listed,
        // keeping its first position.
        bool known = false;
        for (const std::wstring& seen : paths) {
          known = known || seen == path;
        }
        if (!known) {
          paths.push_back(std::move(path));
        }
      }
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return paths;
  }

  std::unique_ptr<HidDevice> Open(std::wstring_view path) override {
    const std::wstring text(path);
    // The device is opened for reading only. Read and write sharing let other handles to the same
    // path stay open alongside this one.
    win32::UniqueHandle handle(::CreateFileW(text.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    // A path that cannot be opened gives null, as HidService::Open requires.
    if (!handle) {
      return nullptr;
    }
    return std::make_unique<Win32HidDevice>(std::move(handle));
  }
};

class WindowsHidService final : public detail::SelectedHidTransport {
 public:
  // Every WindowsHidService shares one SetupAPI transport that is never destroyed. The base class
  // decides per call whether it or the casesim process serves.
  WindowsHidService() : SelectedHidTransport(SetupApi()) {}

 private:
  static HidService& SetupApi() {
    static NoDestructor<SetupApiHid> setup_api;
    return setup_api.get();
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(HidService, HidService, WindowsHidService)

}  // namespace platform
