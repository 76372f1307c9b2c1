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
#include "platform/hid/hid_transport.h"

namespace platform {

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

}  // namespace platform
