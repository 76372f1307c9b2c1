// The level display end to end on a private X server with the real program: what the screen
// shows during the hold (the labelled picture at the centre, pixel for pixel), a hot key during
// the hold that changes the board but not the picture, an overlay that takes no focus, the
// case's push switch (the simulated controller) showing the next level; and in toast mode, desktop
// notifications through a real notification daemon on a private session bus, watched with
// dbus-monitor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Common.h"
#include "app/gs/text_painter.h"
#include "platform/gdi_text.h"
#include "platform/gdiplus.h"
#include "platform/registry.h"
#include "platform/testing/temp_prefix.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/session_bus.h"
#include "tests/support/xvfb.h"

// After the test framework and the platform: Xlib defines macros (None, Bool) that clash
// with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::ChildProcess;
using test_support::ScopedEnvironment;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kPictureSide = 268;

// A level picture as the program shows it at alpha 255: decoded from the program's Resource
// folder, premultiplied, the name written into its strip. Blue, green, red, alpha rows.
std::vector<std::uint8_t> ShownPicture(int level, const char* name) {
  static const bool started = [] {
    std::uintptr_t token = 0;
    const platform::Gdiplus::GdiplusStartupInput input;
    return platform::Gdiplus::GdiplusStartup(&token, &input, nullptr) == platform::Gdiplus::Ok;
  }();
  EXPECT_TRUE(started);
  vcl::TBitmap picture;
  const std::filesystem::path file = std::filesystem::path(SKYRAMP_BIN_DIR) / "Resource" /
                                     ("pic0" + std::to_string(level + 1) + ".png");
  LoadPicture(file.wstring(), picture);
  picture.Canvas().Font().SetColor(vcl::clWhite);
  picture.Canvas().Font().SetSize(13);
  GetTextPainter().PaintText(picture, name, gs::Rect{0, 218, 268, 268},
                             platform::DT_CENTER | platform::DT_VCENTER | platform::DT_WORDBREAK, 0,
                             1);
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < picture.Height(); ++y) {
    rows.insert(rows.end(), picture.ScanLine(y), picture.ScanLine(y) + picture.Width() * 4);
  }
  return rows;
}

class DisplayEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path runtime = prefix_.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    Set("XDG_RUNTIME_DIR", runtime.c_str());
    Set("XDG_DATA_HOME", (prefix_.path() / "data").c_str());
    Set("SKYRAMP_MESSAGEBOX", "stderr");
    Set("SKYRAMP_WINDOW_SYSTEM", "x11");
    ASSERT_TRUE(server_.Start()) << server_.error();
    display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (skyramp_.pid() > 0) {
      Run({CTL_PATH, "close"});
      skyramp_.Wait(20s);
    }
    if (display_) {
      XCloseDisplay(display_);
    }
  }

  void Set(const char* name, const char* value) {
    environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
  }
  // Starts skyramp and waits until its keyboard hook watches the display.
  void StartSkyramp() {
    ASSERT_TRUE(skyramp_.Start({SKYRAMP_PATH}, true));
    for (;;) {
      const std::optional<std::string> line = skyramp_.ReadLine(20s);
      ASSERT_TRUE(line) << "skyramp did not start its keyboard hook";
      if (*line == "debug: KeyTap32: watching key presses") {
        break;
      }
    }
    overlay_ = FindOverlay();
    ASSERT_NE(overlay_, 0u);
  }
  static std::optional<int> Run(std::vector<std::string> argv) {
    ChildProcess tool;
    if (!tool.Start(argv)) {
      return std::nullopt;
    }
    return tool.Wait(20s);
  }
  static std::string BoardLevel() {
    ChildProcess bios;
    if (!bios.Start({BIOS_PATH, "get", "0x0F080001"})) {
      return "skyramp-bios did not start";
    }
    const std::optional<std::string> line = bios.ReadLine(20s);
    bios.Wait(20s);
    return line.value_or("no answer");
  }
  void Type(std::initializer_list<KeySym> combination) {
    for (const KeySym key : combination) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    }
    for (auto key = std::rbegin(combination); key != std::rend(combination); ++key) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
    }
    XSync(display_, False);
  }
  // The program's window: the top-level window named "Skyramp" of class TMainForm.
  Window FindOverlay() {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display_, children[i], &hint)) {
        if (hint.res_class && std::string(hint.res_class) == "TMainForm") {
          found = children[i];
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (children) {
      XFree(children);
    }
    return found;
  }
  bool Mapped() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, overlay_, &attributes) &&
           attributes.map_state == IsViewable;
  }
  // Waits until the overlay is (or is no longer) on the screen; the moment, or null.
  std::optional<Clock::time_point> WaitForMapped(bool mapped, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (Mapped() == mapped) {
        return Clock::now();
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }
  // How many pixels of the screen's centre square differ from the picture (compared as the
  // screen shows it without a compositor: the window's premultiplied colour).
  int DifferentPixels(const std::vector<std::uint8_t>& picture) {
    const int x = (kScreenWidth - kPictureSide) / 2;
    const int y = (kScreenHeight - kPictureSide) / 2;
    const auto screen = test_support::ReadPixels(display_, DefaultRootWindow(display_), x, y,
                                                 kPictureSide, kPictureSide);
    if (!screen) {
      return -1;
    }
    int different = 0;
    for (int py = 0; py < kPictureSide; ++py) {
      for (int px = 0; px < kPictureSide; ++px) {
        const std::uint8_t* want = &picture[(static_cast<std::size_t>(py) * kPictureSide + px) * 4];
        const auto got = screen->At(px, py);
        different += got[0] != want[2] || got[1] != want[1] || got[2] != want[0] ? 1 : 0;
      }
    }
    return different;
  }

  platform::testing::TempPrefix prefix_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
  test_support::XvfbServer server_{kScreenWidth, kScreenHeight};
  Display* display_ = nullptr;
  ChildProcess skyramp_;
  Window overlay_ = 0;
};

TEST_F(DisplayEndToEnd, TheHoldShowsTheLabelledPictureAndAHotKeyThenChangesOnlyTheBoard) {
  StartSkyramp();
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
  const auto shown = WaitForMapped(true, 10s);
  ASSERT_TRUE(shown) << "the overlay did not appear";
  // The fade-in lasts 300 ms; the hold 3000 ms after it.
  std::this_thread::sleep_until(*shown + 700ms);
  EXPECT_EQ(DifferentPixels(level_one), 0);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, overlay_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, (kScreenWidth - kPictureSide) / 2);
  EXPECT_EQ(y, (kScreenHeight - kPictureSide) / 2);

  // Alt+Shift+C during the hold: the board takes level 2, the overlay keeps level 1.
  Type({XK_Alt_L, XK_Shift_L, XK_c});
  const auto until = Clock::now() + 5s;
  while (BoardLevel() != "0x0F080001 = 2 (Ivy Bridge 4.2G)" && Clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 2 (Ivy Bridge 4.2G)");
  ASSERT_LT(Clock::now(), *shown + 3000ms) << "too slow to look during the hold";
  EXPECT_EQ(DifferentPixels(level_one), 0);

  // The display ends; the request of the hot key was dropped, so none follows.
  ASSERT_TRUE(WaitForMapped(false, 10s));
  std::this_thread::sleep_for(800ms);
  EXPECT_FALSE(Mapped());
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
  ASSERT_EQ(casesim.ReadLine(10s), "casesim: serving one case controller on " + socket);
  Set("SKYRAMP_HID_TRANSPORT", "casesim");
  Set("SKYRAMP_CASESIM_SOCKET", socket.c_str());
  StartSkyramp();
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 0 (Ivy Bridge 3.4G)");

  // The status polling thread finds the switch pressed and steps to level 1.
  ASSERT_EQ(Run({CASESIM_PATH, "--socket", socket, "press"}), 0);
  const auto shown = WaitForMapped(true, 10s);
  ASSERT_TRUE(shown) << "the overlay did not appear";
  std::this_thread::sleep_until(*shown + 700ms);
  EXPECT_EQ(DifferentPixels(ShownPicture(1, "Ivy Bridge 3.8G")), 0);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");

  // The case was opened for the raised level.
  ChildProcess log;
  ASSERT_TRUE(log.Start({CASESIM_PATH, "--socket", socket, "log"}));
  bool opened = false;
  for (std::optional<std::string> line; (line = log.ReadLine(10s));) {
    opened = opened || line->ends_with("write: case state open");
  }
  log.Wait(10s);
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
  const auto end = Clock::now() + 20s;
  while (Clock::now() < end) {
    const std::optional<std::string> line = monitor.ReadLine(20s);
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
      const std::optional<std::string> answer = monitor.ReadLine(5s);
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
  const auto until = Clock::now() + 20s;
  bool owned = false;
  while (!owned && Clock::now() < until) {
    ChildProcess ask;
    ASSERT_TRUE(
        ask.Start({"/usr/bin/dbus-send", "--session", "--print-reply",
                   "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"}));
    for (std::optional<std::string> line; (line = ask.ReadLine(5s));) {
      owned = owned || line->find("boolean true") != std::string::npos;
    }
    ask.Wait(5s);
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
  std::this_thread::sleep_for(300ms);  // dbus-monitor has become a monitor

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
                                  "string \"Performance level 2\"", "string \"Ivy Bridge 4.2G\""}));
  EXPECT_TRUE(first->answer.starts_with("uint32 ")) << first->answer;
  // The second replaces the first.
  EXPECT_EQ(
      second->arguments,
      (std::vector<std::string>{"string \"Skyramp\"", first->answer, "string \"\"",
                                "string \"Performance level 0\"", "string \"Ivy Bridge 3.4G\""}));
  EXPECT_EQ(second->answer, first->answer);
  // No overlay in toast mode; the desktop entry names the program.
  EXPECT_FALSE(Mapped());
  EXPECT_TRUE(
      std::filesystem::exists(prefix_.path() / "data" / "applications" / "skyramp.desktop"));
  Run({CTL_PATH, "close"});
  EXPECT_EQ(skyramp_.Wait(20s), 0);
  daemon.Kill();
  monitor.Kill();
}

}  // namespace
