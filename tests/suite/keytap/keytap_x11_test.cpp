// KeyTap32.so on a private X server: key presses made with XTEST reach a window of the main
// form's class and caption as UM_HOTKEY, without being taken from anyone, until Unhook. When
// the server goes away, the watching ends and the process lives on.
#include <gtest/gtest.h>

// After the test framework: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/headless_window_system.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/x11_driver.h"
#include "platform/user32/window.h"
#include "tests/support/child_process.h"  // kEventLimit

namespace {

using namespace platform;
using namespace std::chrono_literals;

constexpr UINT kHotKey = 1127;

class MainFormStandIn : public WindowHandler {
 public:
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == kHotKey) {
      codes.push_back({wparam, static_cast<std::uint32_t>(lparam)});
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  std::vector<std::pair<WPARAM, std::uint32_t>> codes;
};

class KeyTap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.error();
    auto system = MakeX11WindowSystem(server_.display().c_str());
    ASSERT_NE(system, nullptr);
    windows_ = std::make_unique<platform::testing::ScopedWindowSystem>(std::move(system));
    keys_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(keys_, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(keys_, &event, &error, &major, &minor));
  }
  void TearDown() override {
    if (keys_) {
      XCloseDisplay(keys_);
    }
    windows_.reset();
  }

  // Presses the keys in order and releases them in reverse order.
  void Type(std::initializer_list<KeySym> combination) {
    for (const KeySym key : combination) {
      XTestFakeKeyEvent(keys_, XKeysymToKeycode(keys_, key), True, CurrentTime);
    }
    for (auto key = std::rbegin(combination); key != std::rend(combination); ++key) {
      XTestFakeKeyEvent(keys_, XKeysymToKeycode(keys_, *key), False, CurrentTime);
    }
    XSync(keys_, False);
  }

  // Handles messages until the form has count codes.
  void WaitForCodes(const MainFormStandIn& form, std::size_t count) {
    const auto limit = std::chrono::steady_clock::now() + test_support::kEventLimit;
    while (form.codes.size() < count && std::chrono::steady_clock::now() < limit) {
      MSG msg;
      while (PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  platform::testing::XvfbServer server_;
  std::unique_ptr<platform::testing::ScopedWindowSystem> windows_;
  Display* keys_ = nullptr;
};

TEST_F(KeyTap, ReportsCombinationsToTheMainFormUntilUnhooked) {
  MainFormStandIn form;
  const HWND window =
      CreateWindowExW(0, L"TMainForm", L"Skyramp", WS_POPUP, 0, 0, 10, 10, HWND{}, &form);
  ASSERT_TRUE(IsWindowHandle(window));

  platform::testing::RecordingDebugOutput debug;
  const std::wstring path = ToWindowsPath(KEYTAP_MODULE_PATH);
  const HMODULE library = LoadLibraryW(path.c_str());
  ASSERT_NE(library, nullptr);
  const auto hook = GetProc<std::int32_t (*)()>(library, "Hook");
  const auto unhook = GetProc<std::int32_t (*)()>(library, "Unhook");
  ASSERT_TRUE(hook && unhook);
  ASSERT_EQ(hook(), 1);
  EXPECT_EQ(hook(), 1);  // a second call changes nothing
  ASSERT_FALSE(debug.lines().empty());
  EXPECT_EQ(debug.lines().back(), L"KeyTap32: watching key presses");

  // Plain typing is not reported; the combinations are, in order.
  Type({XK_a});
  Type({XK_Shift_L, XK_a});
  Type({XK_Alt_L, XK_Shift_L, XK_b});
  Type({XK_Control_R, XK_F5});
  WaitForCodes(form, 2);
  using Codes = std::vector<std::pair<WPARAM, std::uint32_t>>;
  EXPECT_EQ(form.codes, (Codes{{85, 0x05000042}, {85, 0x02000074}}));

  // Unhook ends the watching thread: what is typed afterwards is not reported.
  EXPECT_EQ(unhook(), 1);
  Type({XK_Alt_L, XK_Shift_L, XK_a});
  MSG msg;
  while (PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(form.codes.size(), 2u);
  EXPECT_EQ(hook(), 1);  // and Hook starts it again
  Type({XK_Alt_L, XK_Shift_L, XK_c});
  WaitForCodes(form, 3);
  EXPECT_EQ(form.codes.back().second, 0x05000043u);
  EXPECT_EQ(unhook(), 1);
  DestroyWindow(window);
  FreeLibrary(library);
}

TEST_F(KeyTap, TheServerGoingAwayEndsTheWatchingAndNotTheProcess) {
  platform::testing::RecordingDebugOutput debug;
  const std::wstring path = ToWindowsPath(KEYTAP_MODULE_PATH);
  const HMODULE library = LoadLibraryW(path.c_str());
  ASSERT_NE(library, nullptr);
  const auto hook = GetProc<std::int32_t (*)()>(library, "Hook");
  const auto unhook = GetProc<std::int32_t (*)()>(library, "Unhook");
  ASSERT_TRUE(hook && unhook);
  ASSERT_EQ(hook(), 1);

  XCloseDisplay(keys_);  // the test's own connection goes first
  keys_ = nullptr;
  server_.Stop();
  const std::wstring lost = L"KeyTap32: the X display went away; no more key presses";
  const auto limit = std::chrono::steady_clock::now() + 10s;
  auto said = [&] {
    const auto lines = debug.lines();
    return std::find(lines.begin(), lines.end(), lost) != lines.end();
  };
  while (!said() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(said());
  EXPECT_EQ(unhook(), 1);
  EXPECT_EQ(hook(), 0);  // no display to watch
  FreeLibrary(library);
}

}  // namespace
