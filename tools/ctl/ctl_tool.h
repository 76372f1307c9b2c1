#pragma once
// skyramp-ctl: sends Skyramp's window messages to the running program, and stands in for the
// suite's companion window, printing what the program tells it.
#include <ostream>
#include <string>
#include <vector>

namespace tools {

// Exit codes.
inline constexpr int kCtlOk = 0;
// No Skyramp window, or no companion window made (or the X display went away while the
// companion window ran).
inline constexpr int kCtlNoProgram = 1;
inline constexpr int kCtlUsage = 2;  // the command line was wrong

// Runs the command line (without the program name); output to out, errors to err. As the
// companion window it returns only when the window is closed.
int RunCtlTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
