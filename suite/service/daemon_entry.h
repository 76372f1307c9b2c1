#pragma once
// What vmsyssvr's entry point does the same on both systems: its command line and its board.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/cli/standard_options.h"
#include "suite/service/service_logic.h"
#include "suite/vmacpi/backend.h"
#include "suite/vmacpi/settings.h"

namespace vemoservice {

// Exit status 0 after --help or --version, 2 after anything else on the command line; nullopt
// to go on.
inline std::optional<int> CheckDaemonCommandLine(int argc, char** argv, const char* usage) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = cli::AnswerStandardOption("vmsyssvr", usage, args, std::cout)) {
    return answered;
  }
  if (args.empty()) {
    return std::nullopt;
  }
  const std::string problem = cli::LooksLikeOption(args[0])
                                  ? "unknown option '" + args[0] + "'"
                                  : "unexpected argument '" + args[0] + "'";
  return cli::UsageError("vmsyssvr", problem, std::cerr);
}

// Writes "vmsyssvr: <line>" to standard output.
inline void SayOnStandardOutput(const std::string& line) {
  std::cout << "vmsyssvr: " << line << std::endl;
}

// The ACPI channel's backend as its settings name it; null (and said why) when it cannot be
// opened.
inline std::unique_ptr<vmacpi::Backend> OpenDaemonBackend(const ServiceLogic::Log& say) {
  std::vector<std::string> problems;
  std::unique_ptr<vmacpi::Backend> backend = vmacpi::OpenBackend(vmacpi::ReadSettings(), problems);
  for (const std::string& problem : problems) {
    say("vmacpi: " + problem);
  }
  if (!backend) {
    say("the ACPI channel's backend cannot be opened");
  }
  return backend;
}

// Starts the daemon (ServiceDaemon or PipeDaemon) and serves until it is stopped; the exit
// status: 0 stopped, 1 it could not start, 3 another daemon serves.
template <class Daemon>
int StartAndRunDaemon(Daemon& daemon, std::unique_ptr<vmacpi::Backend> backend,
                      const ServiceLogic::Log& say) {
  switch (daemon.Start(std::move(backend))) {
    case Daemon::StartResult::Started:
      daemon.Run();
      say("stopped");
      return 0;
    case Daemon::StartResult::AlreadyRunning:
      return 3;
    case Daemon::StartResult::Failed:
      break;
  }
  return 1;
}

}  // namespace vemoservice
