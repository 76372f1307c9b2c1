#pragma once
// HID devices: the device interfaces present on the machine, and 8-byte feature reports
// exchanged with one of them (the Windows HID and SetupAPI operations the system uses:
// enumerate the HID interfaces, open and close a path, HidD_GetAttributes, HidD_SetFeature,
// HidD_GetFeature, HidD_FlushQueue).
//
// The service picks its transport on every call from a setting (environment first, then the
// registry; platform/hid/hid_transport.h):
//   SKYRAMP_HID_TRANSPORT, or HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink "Transport":
//       anything but "casesim" (the default): the system's devices (hidraw through hidapi on
//       Linux, SetupAPI and HidD_* on Windows); "casesim": the simulated case controller
//       process, reached over a UNIX socket on Linux and a named pipe on Windows;
//   SKYRAMP_CASESIM_SOCKET, or HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink "Socket":
//       where the casesim process serves (platform/hid/casesim/linux/casesim_socket.h,
//       platform/hid/casesim/win32/casesim_pipe.h for the defaults).
// Tests install an in-process transport with ScopedService<HidService>.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

inline constexpr std::size_t kFeatureReportSize = 8;
// A feature report as it travels: byte 0 is the report ID.
using FeatureReport = std::array<BYTE, kFeatureReportSize>;

struct HidAttributes {
  WORD vendor_id = 0;
  WORD product_id = 0;
  WORD version = 0;
  friend bool operator==(const HidAttributes&, const HidAttributes&) = default;
};

// One open device path. Destroying it closes the path.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual std::optional<HidAttributes> Attributes() = 0;
  // Sends the report; report[0] is its report ID.
  virtual bool SetFeature(const FeatureReport& report) = 0;
  // Asks for the feature report whose ID is report[0]. On success the device's report
  // overwrites all 8 bytes; on failure the bytes are unspecified.
  virtual bool GetFeature(FeatureReport& report) = 0;
  // Drops the input reports queued for this path.
  virtual bool FlushQueue() = 0;
};

class HidService {
 public:
  virtual ~HidService() = default;
  // The device paths of the HID interfaces present now, in enumeration order, each once.
  virtual std::vector<std::wstring> EnumerateInterfaces() = 0;
  // Null when the path cannot be opened (gone, or access denied).
  virtual std::unique_ptr<HidDevice> Open(std::wstring_view path) = 0;
};

PLATFORM_API HidService& CurrentHidService();
PLATFORM_API HidService* ReplaceService(HidService* next);

}  // namespace platform
