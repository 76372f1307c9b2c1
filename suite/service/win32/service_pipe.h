#pragma once
// The service daemon's named pipe on Windows, one per user.
#include <string>

#include "platform/core/types.h"
#include "suite/service/service_link.h"

namespace vemoservice {

// \\.\pipe\Skyramp-vmsyssvr-<the user's SID>.
std::wstring ServicePipeName();

// Connects to the daemon that serves the pipe of that name (DaemonConnector() is
// PipeConnector(ServicePipeName())).
Connector PipeConnector(std::wstring name);

// How long either end waits for the other to take a message, and the client for a free
// instance of the pipe.
inline constexpr platform::DWORD kPipeSendTimeoutMs = 500;
inline constexpr platform::DWORD kPipeConnectTimeoutMs = 1000;

}  // namespace vemoservice
