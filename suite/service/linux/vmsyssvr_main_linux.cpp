// vmsyssvr: the suite's service daemon. Runs in the foreground until SIGTERM or SIGINT and
// writes what it does to standard output.
#include <signal.h>

#include "suite/service/daemon_entry.h"
#include "suite/service/linux/service_daemon.h"

namespace {

constexpr const char* kUsage =
    "Usage: vmsyssvr [--help] [--version]\n"
    "The service daemon of the suite. Programs register a window with it through\n"
    "VEMOSERVICE.so; when the performance level changes outside them (the firmware's own\n"
    "hot key, another program, the simulated board changed by another process) it tells\n"
    "them, and they post UM_SERVICE_EVENT to their window.\n"
    "\n"
    "It reads the ACPI channel's settings (HKEY_LOCAL_MACHINE\\SOFTWARE\\Skyramp\\vmacpi:\n"
    "Backend, Board, SysfsRoot) when it starts, listens on vmsyssvr.socket in the user's\n"
    "runtime folder ($SKYRAMP_RUNTIME_DIR, else $XDG_RUNTIME_DIR/skyramp, else <prefix>/run)\n"
    "and runs until SIGTERM or SIGINT.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 stopped, 1 could not start, 2 wrong command line, 3 already running.\n";

vemoservice::ServiceDaemon* running_daemon = nullptr;

void OnStopSignal(int) {
  if (running_daemon) {
    running_daemon->Stop();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = vemoservice::CheckDaemonCommandLine(argc, argv, kUsage)) {
    return *status;
  }
  const auto say = &vemoservice::SayOnStandardOutput;
  std::unique_ptr<vmacpi::Backend> backend = vemoservice::OpenDaemonBackend(say);
  if (!backend) {
    return 1;
  }
  vemoservice::ServiceDaemon daemon(vemoservice::ServiceSocketPath(), say);
  // Without a level item the backend is opened again now and then, quietly: the reasons it
  // has none were said above.
  daemon.SetReopen([] {
    std::vector<std::string> ignored;
    return vmacpi::OpenBackend(vmacpi::ReadSettings(), ignored);
  });
  // A stop request that comes while the daemon starts ends Run at once.
  running_daemon = &daemon;
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int status = vemoservice::StartAndRunDaemon(daemon, std::move(backend), say);
  running_daemon = nullptr;
  return status;
}
