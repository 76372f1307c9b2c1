// skyramp-ctl against a window of the main form's class and caption in the test's own headless
// window system: the messages of each command, its errors, and the companion window.
#include "tools/ctl/ctl_tool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app/Messages.h"
#include "biositems/acpi_linked.h"
#include "platform/testing/headless_window_system.h"
#include "platform/testing/temp_prefix.h"
#include "platform/user32/window.h"

namespace tools {
namespace {

using namespace platform;
using namespace skyramp;

// Defaulted equality lets whole vectors of messages be compared.
struct Received {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  friend bool operator==(const Received&, const Received&) = default;
};

// A window of the main form's class and caption, so that the tool finds it. It records messages at
// WM_USER and above, plus WM_POWERBROADCAST and WM_ENDSESSION, and hands every other message to
// DefWindowProcW.
class MainFormStandIn : public WindowHandler {
 public:
  MainFormStandIn() {
    // this goes in as the creation parameter.
    window =
        CreateWindowExW(0, kMainFormClass, kMainFormCaption, WS_POPUP, 0, 0, 1, 1, HWND{}, this);
  }
  ~MainFormStandIn() override { DestroyWindow(window); }
  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message >= WM_USER || message == WM_POWERBROADCAST || message == WM_ENDSESSION) {
      received.push_back({message, wparam, lparam});
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // Dispatches everything queued for this thread, so posted messages reach WindowProc.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    }
  }

  HWND window{};
  std::vector<Received> received;
};

struct CtlRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with no board links and captures its exit status and both streams.
CtlRun Ctl(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunCtlTool(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(CtlTool, SendsTheProgramsMessages) {
  platform::testing::HeadlessWindows windows;
  MainFormStandIn form;
  const struct {
    std::vector<std::string> args;
    Received message;
  } cases[] = {
      {{"set-level", "2"}, {UM_COMPANION, 99, 2}},
      {{"store-level", "0x1"}, {UM_COMPANION, 101, 1}},
      {{"show-level", "-1"}, {UM_SHOW_LEVEL, 85, -1}},
      {{"service-event"}, {UM_SERVICE_EVENT, 85, static_cast<LPARAM>(0xA0060000)}},
      {{"service-event", "7"}, {UM_SERVICE_EVENT, 85, 7}},
      {{"hotkey", "0x05000041"}, {UM_HOTKEY, 85, 0x05000041}},
      {{"close"}, {UM_CLOSE_REQUEST, 85, 0}},
      {{"close", "--wparam", "0x155"}, {UM_CLOSE_REQUEST, 0x155, 0}},
      {{"power", "4"}, {WM_POWERBROADCAST, 4, 0}},
      {{"power", "18"}, {WM_POWERBROADCAST, 18, 0}},
      {{"end-session"}, {WM_ENDSESSION, 1, 0}},
      {{"end-session", "0"}, {WM_ENDSESSION, 0, 0}},
  };
  for (const auto& c : cases) {
    // Cleared per case so each command is checked alone.
    form.received.clear();
    const CtlRun run = Ctl(c.args);
    EXPECT_EQ(run.status, kCtlOk) << run.err;
    form.Pump();  // show-level is posted; the others were sent and handled already
    EXPECT_EQ(form.received, std::vector<Received>{c.message}) << c.args[0];
  }
}

TEST(CtlTool, ExplainsWhatWentWrongWithItsExitStatus) {
  platform::testing::HeadlessWindows windows;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* error;
  } cases[] = {
      {{}, kCtlUsage, "a command is missing"},
      {{"frob"}, kCtlUsage, "unknown command \"frob\""},
      {{"set-level"}, kCtlUsage, "\"set-level\" takes LEVEL"},
      {{"set-level", "two"}, kCtlUsage, "\"two\" is not a 32-bit number"},
      {{"set-level", "0x100000000"}, kCtlUsage, "is not a 32-bit number"},
      {{"show-level", "-2147483649"}, kCtlUsage, "is not a 32-bit number"},
      {{"hotkey", "1", "2"}, kCtlUsage, "too many arguments"},
      {{"close", "--force"}, kCtlUsage, "unknown option \"--force\""},
      {{"close", "--wparam"}, kCtlUsage, "\"close\" takes --wparam N"},
      {{"--companion", "--answer"}, kCtlUsage, "takes --answer LEVEL"},
      {{"set-level", "1"}, kCtlNoProgram, "no Skyramp window found"},
  };
  for (const auto& c : cases) {
    const CtlRun run = Ctl(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  const CtlRun help = Ctl({"--help"});
  EXPECT_EQ(help.status, kCtlOk);
  EXPECT_TRUE(help.out.starts_with("Usage: skyramp-ctl COMMAND")) << help.out;
  EXPECT_TRUE(help.err.empty());
  const CtlRun version = Ctl({"--version"});
  EXPECT_EQ(version.status, kCtlOk);
  EXPECT_TRUE(version.out.starts_with("skyramp-ctl (Skyramp) ")) << version.out;
  // A top-level unknown option is quoted with single quotes, unlike the command errors above.
  const CtlRun option = Ctl({"--frob"});
  EXPECT_EQ(option.status, kCtlUsage);
  EXPECT_NE(option.err.find("unknown option '--frob'"), std::string::npos) << option.err;
}

// The board's levels through the ACPI channel stand-in on its embedded board.
CtlRun CtlOnBoard(std::vector<std::string> args) {
  // The tool gets a pointer to these operations, so they must outlive the call; they are local to
  // it.
  const biositems::AcpiOperations acpi = biositems::LinkedAcpiOperations();
  std::ostringstream out, err;
  const int status = RunCtlTool(args, CtlLinks{&acpi}, out, err);
  return {status, out.str(), err.str()};
}

TEST(CtlTool, NamesTheLevelsAsTheBoardDoesAndMarksTheCurrentOne) {
  platform::testing::TempPrefix prefix;
  CtlRun run = CtlOnBoard({"get"});
  EXPECT_EQ(run.status, kCtlOk) << run.err;
  EXPECT_EQ(run.out, "0: Ivy Bridge 3.4G\n");
  // Sets the level directly through the channel, bypassing the tool; the low bit of the result
  // means the value was taken.
  ASSERT_EQ(AcpiSetItem(0x0F080001, 2, ACPI_SET_KEEP) & 1, 1u);
  EXPECT_EQ(CtlOnBoard({"get"}).out, "2: Ivy Bridge 4.2G\n");
  run = CtlOnBoard({"list"});
  EXPECT_EQ(run.status, kCtlOk) << run.err;
  // list prints every level and marks the current one with "*".
  EXPECT_EQ(run.out, "  0: Ivy Bridge 3.4G\n  1: Ivy Bridge 3.8G\n* 2: Ivy Bridge 4.2G\n");
  // get takes no arguments.
  EXPECT_EQ(CtlOnBoard({"get", "1"}).status, kCtlUsage);
}

TEST(CtlTool, ALevelTheBoardDoesNotHaveIsRefusedAndNothingIsSent) {
  platform::testing::TempPrefix prefix;
  platform::testing::HeadlessWindows windows;
  MainFormStandIn form;
  // 3 is above the board's levels 0 to 2, -1 is below them, and store-level 7 is out of range as
  // well.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set-level", "3"}, {"set-level", "-1"}, {"store-level", "7"}}) {
    const CtlRun run = CtlOnBoard(args);
    // The refusal is reported with kCtlNoProgram even though the form window exists.
    EXPECT_EQ(run.status, kCtlNoProgram) << args[1];
    EXPECT_NE(run.err.find("is not one of the board's levels (0 to 2"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("nothing was sent"), std::string::npos) << run.err;
  }
  // Pumping proves that nothing was posted either.
  form.Pump();
  EXPECT_TRUE(form.received.empty());
  const CtlRun within = CtlOnBoard({"set-level", "2"});
  EXPECT_EQ(within.status, kCtlOk) << within.err;
  // No pump is needed here, because set-level sends its message and is handled at once.
  EXPECT_EQ(form.received, (std::vector<Received>{{UM_COMPANION, 99, 2}}));
}

TEST(CtlTool, TheCompanionPrintsWhatItReceivesAndAnswersWhileTheSenderWaits) {
  platform::testing::HeadlessWindows windows;
  MainFormStandIn form;
  std::ostringstream out, err;
  int status = -1;
  // The companion runs its own window and message loop on another thread.
  std::thread companion([&] { status = RunCtlTool({"--companion", "--answer", "1"}, out, err); });
  HWND window{};
  // Waits until the companion's window exists before sending to it.
  while (!IsWindowHandle(window = FindWindowW(kCompanionClass, kCompanionCaption))) {
    std::this_thread::yield();
  }
  // The answer comes while this thread waits for its send.
  SendMessageW(window, UM_COMPANION, 99, 99);
  EXPECT_EQ(form.received, (std::vector<Received>{{UM_COMPANION, 99, 1}}));
  // Closing the window ends the companion's loop; joining comes before status and out are read.
  PostMessageW(window, WM_CLOSE, 0, 0);
  companion.join();
  EXPECT_EQ(status, kCtlOk) << err.str();
  EXPECT_EQ(out.str(),
            "companion window ready\n"
            "UM_COMPANION wParam=99 lParam=99\n"
            "answered UM_COMPANION wParam=99 lParam=1\n");
}

}  // namespace
}  // namespace tools
