#pragma once
// The casesim process's named pipe on Windows, the counterpart of the Linux UNIX socket
// (platform/hid/casesim/linux/casesim_socket.h): where it is, and one request/reply exchange on it.
// The messages are those of platform/hid/casesim/casesim_wire.h, the same bytes, one after another
// on a byte-mode pipe that only the current user reaches (platform/kernel32/win32/local_pipe.h).
//
// This header brings in the Windows SDK: include it last.
#include <optional>
#include <string>

#include "platform/core/api.h"
#include "platform/hid/casesim/casesim_wire.h"
#include "platform/kernel32/win32/local_pipe.h"

namespace platform {

// CaseSimAddressSetting() (platform/hid/casesim/casesim_link.h) when set: a full pipe name
// ("\\.\pipe\...") as it is, any other text as a name under "\\.\pipe\". Otherwise the
// user's own "\\.\pipe\Skyramp-casesim-<SID>".
PLATFORM_API std::wstring CaseSimPipeName();

// Sends the request and reads the reply to it, which must come whole within the reply
// timeout and be followed by nothing.
PLATFORM_API std::optional<casesim_wire::Reply> ExchangeOnPipe(
    win32::LocalPipe& pipe, const casesim_wire::Request& request);

}  // namespace platform
