#pragma once
// What skyramp does with its command line and its display before it starts: --help and
// --version answer without starting, anything else on the command line is refused, and a
// program that would run without a display (where nobody sees a level and no other program can
// reach it) says so and ends instead.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace skyramp {

// The exit status when the program should not start: 0 after --help or --version, 2 for a
// wrong command line. nullopt: start.
std::optional<int> CheckProgramCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                           std::ostream& err);

// 1, after a message on err, when the window system in use is the headless one although
// nobody asked for it (SKYRAMP_WINDOW_SYSTEM=headless asks for it, as tests do); nullopt when
// there is a display.
std::optional<int> CheckDisplay(std::ostream& err);

}  // namespace skyramp
