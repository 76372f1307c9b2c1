// vmsyssvr on Windows: the suite's service daemon. Runs until Ctrl+C, Ctrl+Break or the end of
// the console session and writes what it does to standard output.
#include <atomic>

#include "suite/service/daemon_entry.h"
#include "suite/service/win32/service_pipe.h"
// The Windows SDK last: its macros would rewrite the platform's names.
#include "suite/service/win32/pipe_daemon.h"

namespace {

constexpr const char* kUsage =
    "Usage: vmsyssvr [--help] [--version]\n"
    "The service daemon of the suite. Programs register a window with it through\n"
    "VEMOSERVICE.dll; when the performance level changes outside them (the firmware's own\n"
    "hot key, another program, the simulated board changed by another process) it tells\n"
    "them, and they post UM_SERVICE_EVENT to their window.\n"
    "\n"
    "It reads the ACPI channel's settings (HKEY_LOCAL_MACHINE\\SOFTWARE\\Skyramp\\vmacpi:\n"
    "Backend, Board, SysfsRoot) when it starts, listens on the named pipe\n"
    "\\\\.\\pipe\\Skyramp-vmsyssvr-<user's SID>, which only the user reaches, and runs until\n"
    "Ctrl+C or Ctrl+Break.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 stopped, 1 could not start, 2 wrong command line, 3 already running.\n";

// This is atomic because the system runs console control handlers on a thread of their own. It is
// null outside the run, so an event then falls through to the next handler.
std::atomic<vemoservice::PipeDaemon*> running_daemon{nullptr};

// TRUE marks the event as handled. FALSE passes it on, and the default handler ends the process.
BOOL WINAPI OnConsoleControl(::DWORD) {
  if (vemoservice::PipeDaemon* daemon = running_daemon.load()) {
    daemon->Stop();
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  // A status means the command line has been dealt with (help, version or an error), and the
  // program exits with it.
  if (const auto status = vemoservice::CheckDaemonCommandLine(argc, argv, kUsage)) {
    return *status;
  }
  const auto say = &vemoservice::SayOnStandardOutput;
  std::unique_ptr<vmacpi::Backend> backend = vemoservice::OpenDaemonBackend(say);
  if (!backend) {
    return 1;
  }
  vemoservice::PipeDaemon daemon(vemoservice::ServicePipeName(), say);
  // The daemon is published before the handler is installed, so every event the handler takes
  // finds a daemon to stop.
  running_daemon = &daemon;
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  const int status = vemoservice::StartAndRunDaemon(daemon, std::move(backend), say);
  // The pointer is cleared while the daemon is still in scope, before the handler is removed, so a
  // late event falls through instead of reaching a daemon that has gone.
  running_daemon = nullptr;
  ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  return status;
}
