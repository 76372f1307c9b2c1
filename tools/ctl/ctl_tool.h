#pragma once
// skyramp-ctl: shows and changes the level and the settings, sends Skyramp's window messages
// to the running program, and stands in for the suite's companion window.
#include <ostream>
#include <string>
#include <vector>

#include "biositems/acpi_operations.h"

namespace tools {

// Exit codes.
inline constexpr int kCtlOk = 0;
// No Skyramp window, no companion window made (or the X display went away while the companion
// window ran), a level out of range, levels that cannot be read, or a setting refused.
inline constexpr int kCtlNoProgram = 1;
inline constexpr int kCtlUsage = 2;  // the command line was wrong

// What the tool reads the board through: the ACPI channel, for get, list and the range of
// set-level and store-level. Without it those commands say the levels cannot be read, and
// set-level and store-level send without a check.
struct CtlLinks {
  const biositems::AcpiOperations* acpi = nullptr;
};

// Runs the command line (without the program name); output to out, errors to err. As the
// companion window it returns only when the window is closed.
int RunCtlTool(const std::vector<std::string>& args, const CtlLinks& links, std::ostream& out,
               std::ostream& err);
inline int RunCtlTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCtlTool(args, CtlLinks{}, out, err);
}

}  // namespace tools
