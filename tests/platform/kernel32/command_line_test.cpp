/*
 * Checks in a table that SplitCommandLine splits a command line by the runtime's rules. The
 * program name follows only quote toggling, while later arguments follow the
 * backslash-before-quote and doubled-quote rules. Also checks that any argument put through
 * QuoteCommandLineArgument comes back unchanged from a split.
 */
#include "platform/kernel32/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The raw command line and the arguments it must split into.
struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> arguments;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, FollowsTheRuntimeRules) {
  // The line is printed with a failure, because the expected list alone does not say which input
  // broke.
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().arguments) << GetParam().line;
}

// Before a quote, an even run of backslashes is halved and the quote toggles: a\\"b c" gives a\b
// c. An odd run leaves a literal quote: a\\\"b gives a\"b.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{L"", {}}, SplitCase{L"  \t ", {}},
        SplitCase{L"\"C:\\Setup\\install_flash_player_10_active_x.exe\" /s",
                  {L"C:\\Setup\\install_flash_player_10_active_x.exe", L"/s"}},
        SplitCase{L"\"C:\\Program Files\\x.exe\"  a\tb ",
                  {L"C:\\Program Files\\x.exe", L"a", L"b"}},
        // The program name: quotes toggle anywhere, backslashes are plain.
        SplitCase{L"C:\\a\"b c\"\\d.exe x", {L"C:\\ab c\\d.exe", L"x"}},
        SplitCase{L"\"C:\\dir\\\\\" x", {L"C:\\dir\\\\", L"x"}},
        SplitCase{L"\"unterminated program", {L"unterminated program"}},
        // Later arguments: backslashes before a quote, doubled quotes, empty arguments.
        SplitCase{L"p \"a b\" c", {L"p", L"a b", L"c"}}, SplitCase{L"p a\\\\b", {L"p", L"a\\\\b"}},
        SplitCase{L"p a\\\"b", {L"p", L"a\"b"}}, SplitCase{L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
        SplitCase{L"p a\\\\\\\"b", {L"p", L"a\\\"b"}}, SplitCase{L"p \"a\"\"b\"", {L"p", L"a\"b"}},
        SplitCase{L"p \"\" x", {L"p", L"", L"x"}},
        SplitCase{L"p \"open to the end", {L"p", L"open to the end"}},
        SplitCase{L"p trailing\\", {L"p", L"trailing\\"}},
        SplitCase{L"p a\"b c\"d", {L"p", L"ab cd"}}));

// Each argument is placed after a program name "p", so its quoting is split by the later-argument
// rules.
TEST(QuoteCommandLineArgument, SplitGivesTheArgumentBack) {
  for (const std::wstring argument :
       {L"plain", L"", L"two words", L"quote\"inside", L"ends\\", L"ends with space\\", L"\\\\\"",
        L"tab\there", L"C:\\Program Files\\"}) {
    const auto split = SplitCommandLine(L"p " + QuoteCommandLineArgument(argument));
    ASSERT_EQ(split.size(), 2u) << argument;
    EXPECT_EQ(split[1], argument);
  }
  // An argument with nothing to escape is left exactly as it was.
  EXPECT_EQ(QuoteCommandLineArgument(L"plain"), L"plain");
}

}  // namespace
}  // namespace platform
