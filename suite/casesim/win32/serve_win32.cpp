#include "platform/core/text.h"
#include "suite/casesim/serve.h"

// The Windows SDK last (through pipe_server.h).
#include "suite/casesim/win32/pipe_server.h"

namespace casesim {
namespace {

// Signalled by Ctrl+C, Ctrl+Break and the console's closing; the server then returns.
HANDLE stop_event = nullptr;

BOOL WINAPI RequestStop(::DWORD) {
  ::SetEvent(stop_event);
  return TRUE;
}

}  // namespace

bool ServeBus(const std::string& address, SimulatedHid& bus, const std::function<void()>& listening,
              const Session::Notes& note, std::string& error) {
  const std::unique_ptr<PipeServer> server =
      PipeServer::Listen(platform::Utf8ToWide(address), bus, error);
  if (!server) {
    return false;
  }
  const platform::win32::UniqueHandle stop = platform::win32::MakeManualEvent();
  stop_event = stop.get();
  ::SetConsoleCtrlHandler(RequestStop, TRUE);
  listening();
  server->Run(stop.get(), note);
  ::SetConsoleCtrlHandler(RequestStop, FALSE);
  stop_event = nullptr;
  return true;
}

}  // namespace casesim
