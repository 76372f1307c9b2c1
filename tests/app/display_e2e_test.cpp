// The level display end to end on a private X server with the real program: what the screen
// shows during the hold (the labelled picture at the centre, pixel for pixel), a hot key during
// the hold that changes the board but not the picture, an overlay that takes no focus, the
// case's push switch (the simulated controller) showing the next level; and in toast mode, desktop
// notifications through a real notification daemon on a private session bus, watched with
// dbus-monitor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/advapi32/registry.h"
#include "tests/app/e2e_fixture.h"
#include "tests/app/shown_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/session_bus.h"

// After the test framework and the platform: Xlib defines macros (None, Bool) that clash
// with them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using skyramp::testing::kPictureSide;
using skyramp::testing::ShownPicture;
using test_support::ChildProcess;
using test_support::kEventLimit;

using DisplayEndToEnd = skyramp::testing::ProgramEndToEnd;

TEST_F(DisplayEndToEnd, TheHoldShowsTheLabelledPictureAndAHotKeyThenChangesOnlyTheBoard) {
  ChildProcess companion;
  ASSERT_NO_FATAL_FAILURE(StartCompanion(companion));
  ASSERT_NO_FATAL_FAILURE(StartSkyramp());
  // A popup the window manager leaves alone, that asks for no input focus.
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display_, overlay_, &attributes));
  EXPECT_TRUE(attributes.override_redirect);
  XWMHints* hints = XGetWMHints(display_, overlay_);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_FALSE(hints->input);
  XFree(hints);
  Window focus_before = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus_before, &revert);

  const auto level_one = ShownPicture(1, "Ivy Bridge 3.8G");
  ASSERT_EQ(Run({CTL_PATH, "set-level", "1"}), 0);
  ASSERT_TRUE(WaitForMapped(true, kEventLimit)) << "the overlay did not appear";
  ASSERT_TRUE(WaitForPicture(level_one, kEventLimit));
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, overlay_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, (kScreenWidth - kPictureSide) / 2);
  EXPECT_EQ(y, (kScreenHeight - kPictureSide) / 2);

  // Alt+Shift+C while the level is shown: the board takes level 2 and the companion is told,
  // the overlay keeps level 1 (whatever alpha its fade has reached when this looks: the first
  // display shows one frame at full alpha before it fades in, and a busy machine may look
  // only as it fades out).
  Type({XK_Alt_L, XK_Shift_L, XK_c});
  EXPECT_EQ(companion.ReadLine(kEventLimit), kCompanionLine);
  EXPECT_EQ(PixelsNotAFadeOf(level_one), 0);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 2 (Ivy Bridge 4.2G)");

  // The display ends; the request of the hot key was dropped, so none follows: the next
  // display, asked for afterwards, is the next one the program shows (requests are taken in
  // the order they come).
  ASSERT_TRUE(skyramp_.ReadUntil("debug: Skyramp: level 1 shown", kEventLimit))
      << skyramp_.transcript();
  ASSERT_TRUE(WaitForMapped(false, kEventLimit));
  ASSERT_EQ(Run({CTL_PATH, "set-level", "0"}), 0);
  ASSERT_TRUE(WaitForMapped(true, kEventLimit)) << "the overlay did not appear";
  EXPECT_TRUE(WaitForPicture(ShownPicture(0, "Ivy Bridge 3.4G"), kEventLimit));
  const std::optional<std::string> next = skyramp_.ReadUntil("debug: Skyramp: level ", kEventLimit);
  ASSERT_TRUE(next) << skyramp_.transcript();
  EXPECT_TRUE(next->starts_with("debug: Skyramp: level 0 shown")) << *next;
  ASSERT_TRUE(WaitForMapped(false, kEventLimit));
  // The focus stayed where it was.
  Window focus_after = 0;
  XGetInputFocus(display_, &focus_after, &revert);
  EXPECT_EQ(focus_after, focus_before);
  EXPECT_NE(focus_after, overlay_);
}

TEST_F(DisplayEndToEnd, TheCaseSwitchShowsTheNextLevel) {
  const std::string socket = (prefix_.path() / "runtime" / "casesim.sock").string();
  ChildProcess casesim;
  ASSERT_TRUE(casesim.Start({CASESIM_PATH, "serve", "--socket", socket}));
  ASSERT_EQ(casesim.ReadLine(kEventLimit), "casesim: serving one case controller on " + socket);
  Set("SKYRAMP_HID_TRANSPORT", "casesim");
  Set("SKYRAMP_CASESIM_SOCKET", socket.c_str());
  StartSkyramp();
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 0 (Ivy Bridge 3.4G)");

  // The status polling thread finds the switch pressed and steps to level 1.
  ASSERT_EQ(Run({CASESIM_PATH, "--socket", socket, "press"}), 0);
  ASSERT_TRUE(WaitForMapped(true, kEventLimit)) << "the overlay did not appear";
  EXPECT_TRUE(WaitForPicture(ShownPicture(1, "Ivy Bridge 3.8G"), kEventLimit));
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");

  // The case was opened for the raised level.
  ChildProcess log;
  ASSERT_TRUE(log.Start({CASESIM_PATH, "--socket", socket, "log"}));
  bool opened = false;
  for (std::optional<std::string> line; (line = log.ReadLine(kEventLimit));) {
    opened = opened || line->ends_with("write: case state open");
  }
  log.Wait(kEventLimit);
  EXPECT_TRUE(opened);
}

// Writes the system version the platform reports (6.2: toast mode).
void SetSystemVersion(const wchar_t* version) {
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key && key->SetValue(L"CurrentVersion", platform::RegistryValue::String(version)));
}

// One Notify call as dbus-monitor prints it, and the id the server answered.
struct SeenNotify {
  std::vector<std::string> arguments;  // the printed lines of the first five arguments
  std::string answer;
};

// Reads dbus-monitor's output until a Notify call and its answer have passed.
std::optional<SeenNotify> NextNotify(ChildProcess& monitor) {
  SeenNotify seen;
  bool in_call = false;
  std::string call_serial;
  const auto end = Clock::now() + kEventLimit;
  while (Clock::now() < end) {
    const std::optional<std::string> line = monitor.ReadLine(kEventLimit);
    if (!line) {
      return std::nullopt;
    }
    if (line->starts_with("method call") && line->find("member=Notify") != std::string::npos) {
      in_call = true;
      const auto serial = line->find(" serial=");
      call_serial = line->substr(serial + 8, line->find(' ', serial + 8) - serial - 8);
      continue;
    }
    if (in_call && line->starts_with("   ") && seen.arguments.size() < 5) {
      seen.arguments.push_back(line->substr(3));
      continue;
    }
    if (line->starts_with("method return") &&
        line->find("reply_serial=" + call_serial) != std::string::npos && in_call) {
      const std::optional<std::string> answer = monitor.ReadLine(kEventLimit);
      if (!answer) {
        return std::nullopt;
      }
      seen.answer = answer->substr(answer->find_first_not_of(' '));
      return seen;
    }
  }
  return std::nullopt;
}

TEST_F(DisplayEndToEnd, InToastModeLevelsAreNotificationsThatReplaceEachOther) {
  test_support::SessionBus bus;
  ASSERT_TRUE(bus.Start()) << bus.error();
  Set("NO_AT_BRIDGE", "1");  // no accessibility bus on the private one
  ChildProcess daemon;
  ASSERT_TRUE(daemon.Start({NOTIFICATION_DAEMON_PATH}));
  // The daemon serves once it owns its name.
  const auto until = Clock::now() + kEventLimit;
  bool owned = false;
  while (!owned && Clock::now() < until) {
    ChildProcess ask;
    ASSERT_TRUE(
        ask.Start({"/usr/bin/dbus-send", "--session", "--print-reply",
                   "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"}));
    for (std::optional<std::string> line; (line = ask.ReadLine(kEventLimit));) {
      owned = owned || line->find("boolean true") != std::string::npos;
    }
    ask.Wait(kEventLimit);
    if (!owned) {
      std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(owned) << "the notification daemon did not come up";
  ChildProcess monitor;
  ASSERT_TRUE(monitor.Start({"/usr/bin/dbus-monitor", "--session",
                             "type='method_call',interface='org.freedesktop.Notifications',"
                             "member='Notify'",
                             "type='method_return'"}));
  // dbus-monitor loses its name on the bus when it becomes a monitor.
  ASSERT_TRUE(monitor.ReadUntil("member=NameLost", kEventLimit)) << monitor.transcript();

  SetSystemVersion(L"6.2");
  StartSkyramp();
  ASSERT_EQ(Run({CTL_PATH, "set-level", "2"}), 0);
  const std::optional<SeenNotify> first = NextNotify(monitor);
  ASSERT_TRUE(first);
  ASSERT_EQ(Run({CTL_PATH, "set-level", "0"}), 0);
  const std::optional<SeenNotify> second = NextNotify(monitor);
  ASSERT_TRUE(second);

  EXPECT_EQ(first->arguments, (std::vector<std::string>{
                                  "string \"Skyramp\"", "uint32 0", "string \"\"",
                                  "string \"Ivy Bridge 4.2G\"", "string \"Performance level 2\""}));
  EXPECT_TRUE(first->answer.starts_with("uint32 ")) << first->answer;
  // The second replaces the first.
  EXPECT_EQ(
      second->arguments,
      (std::vector<std::string>{"string \"Skyramp\"", first->answer, "string \"\"",
                                "string \"Ivy Bridge 3.4G\"", "string \"Performance level 0\""}));
  EXPECT_EQ(second->answer, first->answer);
  // No overlay in toast mode; the desktop entry names the program.
  EXPECT_FALSE(Mapped());
  EXPECT_TRUE(
      std::filesystem::exists(prefix_.path() / "data" / "applications" / "skyramp.desktop"));
  Run({CTL_PATH, "close"});
  EXPECT_EQ(skyramp_.Wait(kEventLimit), 0);
  daemon.Kill();
  monitor.Kill();
}

}  // namespace
