#pragma once
// The casesim process (the simulated case controller in a process of its own) as its clients
// reach it on both systems: the HID service's casesim transport and the casesim control client.
// Linux serves it on a UNIX socket (platform/hid/casesim/linux/casesim_socket.h), Windows on a
// named pipe (platform/hid/casesim/win32/casesim_pipe.h); both carry the messages of
// platform/hid/casesim/casesim_wire.h.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/api.h"
#include "platform/hid/casesim/casesim_wire.h"
#include "platform/hid/hid.h"

namespace platform {

// The HID transport setting names the casesim process: SKYRAMP_HID_TRANSPORT when set,
// otherwise the registry value "Transport" under HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink;
// "casesim" in any case. Read at every call.
PLATFORM_API bool CaseSimTransportSelected();

// Where the casesim process serves, as set: SKYRAMP_CASESIM_SOCKET when set, otherwise the
// registry value "Socket" under HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink; empty when
// neither is set (each system then has its own default).
PLATFORM_API std::wstring CaseSimAddressSetting();

// How long one reply may take before the exchange counts as failed.
inline constexpr int kCaseSimReplyTimeoutMs = 2000;

// One connection to the casesim process, whose peer is checked to run as the same user.
class CaseSimConnection {
 public:
  virtual ~CaseSimConnection() = default;
  // Sends the request and reads the reply to it; nullopt when either fails or the reply is
  // malformed or late.
  virtual std::optional<casesim_wire::Reply> Exchange(const casesim_wire::Request& request) = 0;
};

// The place the casesim process serves, as text (UTF-8): the setting above, or the system's
// default. A socket path on Linux, a pipe name on Windows.
PLATFORM_API std::string CaseSimAddress();

// A connection to the casesim process at address; null when none of this user's serves it.
PLATFORM_API std::unique_ptr<CaseSimConnection> ConnectCaseSimAt(const std::string& address);

namespace detail {

// The HID service's casesim transport: every open path is one connection, every device
// operation one request and reply on it.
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
