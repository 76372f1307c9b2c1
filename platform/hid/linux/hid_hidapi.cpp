// The HID transport for real devices: hidraw nodes through hidapi. A device path is the
// hidraw node ("/dev/hidraw3"). Opening needs read and write access to the node; the udev
// rule installed with HidLink grants it to the logged-in user for the case controller.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <mutex>

#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/hid/linux/hid_hidapi.h"

namespace platform::detail {
namespace {

bool InitHidapi() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = hid_init() == 0; });
  return ready;
}

class HidapiDevice final : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : device_(device) {}
  ~HidapiDevice() override { hid_close(device_); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  std::optional<HidAttributes> Attributes() override {
    const hid_device_info* info = hid_get_device_info(device_);
    if (!info) {
      return std::nullopt;
    }
    return HidAttributes{info->vendor_id, info->product_id, info->release_number};
  }

  bool SetFeature(const FeatureReport& report) override {
    return hid_send_feature_report(device_, report.data(), report.size()) >= 0;
  }

  bool GetFeature(FeatureReport& report) override {
    FeatureReport answer = report;
    const int count = hid_get_feature_report(device_, answer.data(), answer.size());
    if (count < 0) {
      return false;
    }
    // A device whose report is shorter than 8 bytes: the bytes it did not send read as zero.
    const std::size_t filled = std::max<std::size_t>(static_cast<std::size_t>(count), 1);
    std::fill(answer.begin() + static_cast<std::ptrdiff_t>(std::min(filled, answer.size())),
              answer.end(), BYTE{0});
    report = answer;
    return true;
  }

  bool FlushQueue() override {
    // hidapi has no flush: read what is queued without waiting, a bounded number of reports.
    if (hid_set_nonblocking(device_, 1) != 0) {
      return false;
    }
    unsigned char scratch[64];
    for (int i = 0; i < 256 && hid_read(device_, scratch, sizeof scratch) > 0; ++i) {
    }
    return hid_set_nonblocking(device_, 0) == 0;
  }

 private:
  hid_device* device_;
};

class Hidapi final : public HidService {
 public:
  std::vector<std::wstring> EnumerateInterfaces() override {
    std::vector<std::wstring> paths;
    if (!InitHidapi()) {
      return paths;
    }
    hid_device_info* list = hid_enumerate(0, 0);
    // hidapi lists a node once per top-level usage; the service lists each path once.
    for (const hid_device_info* info = list; info; info = info->next) {
      if (!info->path) {
        continue;
      }
      std::wstring path = Utf8ToWide(info->path);
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(std::move(path));
      }
    }
    hid_free_enumeration(list);
    return paths;
  }

  std::unique_ptr<HidDevice> Open(std::wstring_view path) override {
    if (!InitHidapi()) {
      return nullptr;
    }
    hid_device* device = hid_open_path(WideToUtf8(path).c_str());
    if (!device) {
      return nullptr;
    }
    return std::make_unique<HidapiDevice>(device);
  }
};

}  // namespace

HidService& HidapiTransport() {
  static NoDestructor<Hidapi> transport;
  return transport.get();
}

}  // namespace platform::detail
