#pragma once
// The transport of the HID service, chosen by the HidLink transport setting (hid.h) at every
// call: the casesim process (casesim/) or the system's own devices (hidapi in linux/, SetupAPI
// in win32/).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api.h"
#include "platform/hid/hid.h"

namespace platform {

// The HID transport setting names the casesim process: SKYRAMP_HID_TRANSPORT when set,
// otherwise the registry value "Transport" under HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink;
// "casesim" in any case. Read at every call.
PLATFORM_API bool CaseSimTransportSelected();

namespace detail {

// A setting of the HID service: the environment variable when set, otherwise the registry value
// of that name under HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink; empty when neither is set.
std::wstring HidLinkSetting(const char* variable, const wchar_t* value_name);

// The HID service's casesim transport: every open path is one connection, every device
// operation one request and reply on it (casesim/casesim_link.cpp).
HidService& CaseSimTransport();

// The HID service of both systems: every call goes to the transport the setting names at that
// moment, the casesim process or the system's own devices.
class SelectedHidTransport : public HidService {
 public:
  explicit SelectedHidTransport(HidService& devices) : devices_(devices) {}
  std::vector<std::wstring> EnumerateInterfaces() override {
    return Selected().EnumerateInterfaces();
  }
  std::unique_ptr<HidDevice> Open(std::wstring_view path) override { return Selected().Open(path); }

 private:
  HidService& Selected() { return CaseSimTransportSelected() ? CaseSimTransport() : devices_; }
  HidService& devices_;
};

}  // namespace detail

}  // namespace platform
