#pragma once
// The options every program of Skyramp answers as its peers do (powerprofilesctl, liquidctl):
//   --help, -h     the program's help on standard output, exit status 0
//   --version, -V  "<program> (Skyramp) <version>" and the licence on standard output, 0
// and the message for an option a program does not know: "<program>: unknown option '-x'"
// and "Try '<program> --help'." on standard error, exit status 2. The manual pages are made
// from the same --help and --version texts (help2man), so they never disagree.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr int kUsageError = 2;

// The text --version prints.
std::string VersionText(std::string_view program);

// When args (without the program name) is exactly --help/-h or --version/-V: writes the answer
// to out and returns 0. nullopt otherwise, and the program reads its arguments itself.
std::optional<int> AnswerStandardOption(std::string_view program, std::string_view help,
                                        const std::vector<std::string>& args, std::ostream& out);

// Writes "<program>: <problem>" and the hint to try --help to err; returns 2.
int UsageError(std::string_view program, std::string_view problem, std::ostream& err);

// True for an argument that looks like an option ("-x", "--name"), false for "-" and for
// negative numbers ("-1"), which some commands take.
bool LooksLikeOption(std::string_view arg);

}  // namespace cli
