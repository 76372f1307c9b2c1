// The entry point: one instance per session, the message loop until the program is asked to
// close, and the exit code 0.
#include "app/Program.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "app/ProgramOptions.h"
#include "platform/kernel32/named_mutex.h"
#include "tests/app/app_test_support.h"
#include "tests/support/scoped_environment.h"

namespace skyramp {
namespace {

using namespace platform;
using testing::AppFixture;
using testing::EventLog;
using testing::FakeService;
using Events = std::vector<std::string>;

// The instance mutex lives in the test's prefix, not in the session's runtime folder.
struct ProgramFixture : AppFixture {
  ProgramFixture() { AddHidLink(false); }
  int Run() { return RunSkyramp({testing::FakeAcpi::Operations(), FakeService::Operations()}); }

  test_support::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", nullptr};
};

TEST(Program, ASecondInstanceEndsAtOnceWithExitCodeZero) {
  ProgramFixture program;
  const NamedMutex first(kInstanceId);
  ASSERT_FALSE(first.AlreadyExists());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(program.Run(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Skyramp is already running\n");
  EXPECT_TRUE(EventLog::Take().empty());
  EXPECT_FALSE(IsWindowHandle(FindWindowW(L"TMainForm", nullptr)));
  EXPECT_TRUE(program.boxes.shown().empty());
}

TEST(Program, RunsUntilACloseRequestAndUnregistersOnTheWayOut) {
  ProgramFixture program;
  // The service is ready and asks the program to close as soon as it registers.
  FakeService::on_register = [](std::uint32_t window) {
    PostMessageW(HWND{window}, UM_CLOSE_REQUEST, 0x155, 0);
  };
  EXPECT_EQ(program.Run(), 0);
  EXPECT_EQ(EventLog::Take(), (Events{"init", "register", "unregister"}));
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_TRUE(program.boxes.shown().empty());
  // The instance mutex went with the run.
  const NamedMutex next(kInstanceId);
  EXPECT_FALSE(next.AlreadyExists());
}

TEST(Program, AnUnsupportedBoardEndsRightAfterTheMessage) {
  ProgramFixture program;
  testing::FakeAcpi::SetGroup({});
  EXPECT_EQ(program.Run(), 0);
  ASSERT_EQ(program.boxes.shown().size(), 1u);
  EXPECT_EQ(program.boxes.shown()[0].text, L"This Model does not Support Skyramp!");
  EXPECT_EQ(EventLog::Take(), (Events{"init", "unregister"}));
}

TEST(Program, AnswersHelpAndVersionWithoutStartingAndRefusesWhatItDoesNotKnow) {
  const struct {
    std::vector<std::string> args;
    std::optional<int> status;
    const char* out;
    const char* err;
  } cases[] = {
      {{}, std::nullopt, "", ""},
      {{"--help"}, 0, "Usage: skyramp [--help] [--version]\n", ""},
      {{"-h"}, 0, "Usage: skyramp [--help] [--version]\n", ""},
      {{"--version"}, 0, "skyramp (Skyramp) ", ""},
      {{"-V"}, 0, "skyramp (Skyramp) ", ""},
      {{"--frob"}, 2, "", "skyramp: unknown option '--frob'\nTry 'skyramp --help'.\n"},
      {{"start"}, 2, "", "skyramp: unexpected argument 'start'\n"},
      {{"--help", "--version"}, 2, "", "skyramp: unknown option '--help'\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(CheckProgramCommandLine(c.args, out, err), c.status);
    EXPECT_TRUE(out.str().starts_with(c.out)) << out.str();
    EXPECT_TRUE(err.str().starts_with(c.err)) << err.str();
  }
}

}  // namespace
}  // namespace skyramp
