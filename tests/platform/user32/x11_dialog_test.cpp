// The X11 dialog window and message box on a private X server: what the user sees and what
// clicks and keys do, and how they end when the server goes away.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/testing/headless_window_system.h"
#include "platform/testing/x11_driver.h"
#include "platform/user32/dialog.h"
#include "platform/user32/message_box.h"
#include "platform/user32/window.h"
#include "platform/user32/window_system.h"

namespace {

using platform::DialogControlKind;
using platform::HWND;
using platform::IDCANCEL;
using platform::IDOK;
using platform::testing::DisplayDriver;
using platform::testing::VirtualDisplay;

// Each test gets its own Xvfb display, or is skipped if one cannot start. The X11 window system
// made for that display is installed for the test. driver_ is a separate connection that finds,
// inspects, clicks and types into the windows.
class X11DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With these cleared, the environment cannot pick another way of showing dialogs and boxes;
    // SKYRAMP_MESSAGEBOX=stderr, for one, sends boxes to standard error, as the last test shows.
    unsetenv("SKYRAMP_DIALOG");
    unsetenv("SKYRAMP_MESSAGEBOX");
    display_ = VirtualDisplay::Start();
    if (!display_) {
      GTEST_SKIP() << "Xvfb cannot be started";
    }
    setenv("DISPLAY", display_->name().c_str(), 1);
    // Dialogs are windows of the window system: one on this test's display.
    auto system = platform::MakeX11WindowSystem(display_->name().c_str());
    ASSERT_NE(system, nullptr);
    windows_ = std::make_unique<platform::testing::ScopedWindowSystem>(std::move(system));
    driver_ = DisplayDriver::Connect(display_->name());
    ASSERT_NE(driver_, nullptr);
  }
  // The window system is dropped here. The members are then destroyed in reverse order of
  // declaration, so driver_ goes before display_.
  void TearDown() override { windows_.reset(); }

  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<platform::testing::ScopedWindowSystem> windows_;
  std::unique_ptr<DisplayDriver> driver_;
};

// The prompt is sized in dialog units: 231×54 for the dialog, with one static text and two push
// buttons. OK is the default button, and the button texts are non-Latin.
platform::DialogTemplate Prompt() {
  platform::DialogTemplate dialog;
  dialog.caption = L"Warning";
  dialog.cx = 231;
  dialog.cy = 54;
  dialog.font = {L"Arial", 10, 400, false};
  dialog.controls = {
      {DialogControlKind::StaticText, 1001, 15, 15, 201, 8, L"Please install it, press OK!"},
      {DialogControlKind::DefaultPushButton, IDOK, 120, 33, 50, 14, L"\u78BA\u5B9A"},
      {DialogControlKind::PushButton, IDCANCEL, 173, 33, 50, 14, L"\u53D6\u6D88"}};
  return dialog;
}

// Ends with every command; may keep itself hidden and quit from its initialisation.
class Events final : public platform::DialogEvents {
 public:
  // The handle is kept so tests can match it against the window the driver finds. With quit set,
  // the dialog posts quit code 18 from its initialisation.
  void OnInit(platform::DialogWindow& window) override {
    handle = window.Handle();
    if (quit) {
      window.PostQuit(18);
    }
  }
  bool OnKey(platform::DialogWindow&, platform::DialogKey) override { return false; }
  void OnCommand(platform::DialogWindow& window, int id) override { window.End(id); }
  // While hidden is set, every position change is told not to show the window, so it is never
  // mapped.
  void OnWindowPosChanging(platform::DialogWindow&, platform::WindowPosChange& change) override {
    change.show_window = !hidden;
  }
  bool hidden = false;
  bool quit = false;
  HWND handle = platform::kNoWindow;
};

// The modal dialog runs on its own thread so this thread can drive it. The events object is shared
// by reference and must outlive the future, whose get() the tests always call.
std::future<platform::DialogOutcome> RunAsync(Events& events) {
  return std::async(std::launch::async, [&events] {
    const platform::DialogTemplate dialog = Prompt();
    return platform::CurrentDialogHost().RunModal(dialog, platform::kNoWindow, events);
  });
}

TEST_F(X11DialogTest, TheDialogIsSizedInDialogUnitsOfItsFontAndDrawsItsControls) {
  // These dialog units convert the template's sizes to pixels, both for the check here and for the
  // button rects below.
  const auto units = platform::MeasureDialogFont(Prompt().font);
  ASSERT_TRUE(units);
  // Arial 10 points at 96 dpi (Liberation Sans): about 6 or 7 by 15 pixels.
  EXPECT_GE(units->cx, 5);
  EXPECT_LE(units->cx, 8);
  EXPECT_GE(units->cy, 14);
  EXPECT_LE(units->cy, 16);

  Events events;
  auto outcome = RunAsync(events);
  const HWND window = driver_->WaitForWindow(L"Warning");
  ASSERT_TRUE(platform::IsWindowHandle(window));
  EXPECT_EQ(driver_->Class(window), "#32770");
  const auto geometry = driver_->Geometry(window);
  ASSERT_TRUE(geometry);
  // Only the size is compared, because the dialog's position on the screen is not part of the
  // test.
  const platform::PixelRect size = platform::DialogUnitsToPixels(*units, 0, 0, 231, 54);
  EXPECT_EQ(geometry->cx, size.cx);
  EXPECT_EQ(geometry->cy, size.cy);

  const auto capture = driver_->Grab(window);
  ASSERT_TRUE(capture);
  // count returns how many pixels in rect r satisfy the predicate in the grabbed image.
  auto count = [&](const platform::PixelRect& r, auto predicate) {
    int n = 0;
    for (int y = r.y; y < r.y + r.cy; ++y) {
      for (int x = r.x; x < r.x + r.cx; ++x) {
        n += predicate(capture->At(x, y)) ? 1 : 0;
      }
    }
    return n;
  };
  // A pixel counts as dark when each of its two low bytes is below 0x60.
  auto dark = [](std::uint32_t rgb) { return (rgb & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60; };
  const auto text = platform::DialogUnitsToPixels(*units, 15, 15, 201, 8);
  const auto ok = platform::DialogUnitsToPixels(*units, 120, 33, 50, 14);
  const auto cancel = platform::DialogUnitsToPixels(*units, 173, 33, 50, 14);
  EXPECT_GT(count(text, dark), 40);  // the prompt's text
  EXPECT_GT(count(ok, dark), 20);    // the Chinese button texts have glyphs
  EXPECT_GT(count(cancel, dark), 20);
  // These exact colours are read at the left edge of each button, at half its height, and at a
  // point near the dialog's corner.
  EXPECT_EQ(capture->At(ok.x, ok.y + ok.cy / 2), 0x0078D7u);  // the default button's frame
  EXPECT_EQ(capture->At(cancel.x, cancel.y + cancel.cy / 2), 0xADADADu);
  EXPECT_EQ(capture->At(2, 2), 0xF0F0F0u);  // the dialog's face

  // Clicking the centre of Cancel ends the dialog with IDCANCEL through OnCommand.
  driver_->Click(window, cancel.x + cancel.cx / 2, cancel.y + cancel.cy / 2);
  EXPECT_EQ(outcome.get().result, IDCANCEL);
  EXPECT_EQ(events.handle, window);
}

TEST_F(X11DialogTest, KeysAndTheCloseBoxAnswerTheDialog) {
  struct Case {
    const char* name;
    std::function<void(DisplayDriver&, HWND)> act;
    int result;
  };
  // Focus starts on the default OK button. Tab moves it to Cancel, so Enter answers IDCANCEL.
  // Shift+Tab twice comes back round to OK, where space presses it. The close box answers
  // IDCANCEL.
  const Case cases[] = {
      {"Enter", [](DisplayDriver& d, HWND w) { d.PressKey(w, "Return"); }, IDOK},
      {"Escape", [](DisplayDriver& d, HWND w) { d.PressKey(w, "Escape"); }, IDCANCEL},
      {"Tab, Enter",
       [](DisplayDriver& d, HWND w) {
         d.PressKey(w, "Tab");
         d.PressKey(w, "Return");
       },
       IDCANCEL},
      {"Shift+Tab twice, space",
       [](DisplayDriver& d, HWND w) {
         d.PressKey(w, "Tab", true);
         d.PressKey(w, "Tab", true);
         d.PressKey(w, "space");
       },
       IDOK},
      {"close box", [](DisplayDriver& d, HWND w) { d.CloseBox(w); }, IDCANCEL},
      {"click OK",
       [](DisplayDriver& d, HWND w) {
         const auto units = platform::MeasureDialogFont(Prompt().font);
         const auto ok = platform::DialogUnitsToPixels(*units, 120, 33, 50, 14);
         d.Click(w, ok.x + 3, ok.y + 3);
       },
       IDOK},
  };
  // Each case runs a new dialog. Waiting until the window is gone keeps the next case's
  // WaitForWindow from finding this case's window.
  for (const Case& c : cases) {
    Events events;
    auto outcome = RunAsync(events);
    const HWND window = driver_->WaitForWindow(L"Warning");
    ASSERT_TRUE(platform::IsWindowHandle(window)) << c.name;
    c.act(*driver_, window);
    EXPECT_EQ(outcome.get().result, c.result) << c.name;
    EXPECT_TRUE(driver_->WaitUntilGone(window)) << c.name;
  }
}

TEST_F(X11DialogTest, AHiddenDialogIsNeverMappedAndEndsWithItsQuitCode) {
  Events events;
  events.hidden = true;
  events.quit = true;
  // A dialog ended by a quit answers -1 and carries the quit code.
  const platform::DialogOutcome outcome = RunAsync(events).get();
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.quit_code, 18);
  EXPECT_TRUE(platform::IsWindowHandle(events.handle));  // it had a window, never shown
}

// The dialog's loop is its thread's message loop: what is posted to another window of the
// thread is dispatched while the dialog is up, and a quit request ends the dialog as a quit and
// is posted again for the loop outside it.
TEST_F(X11DialogTest, TheModalLoopDispatchesTheThreadsMessagesAndEndsAtAQuit) {
  // When the host gets WM_APP, it posts quit with the code from wParam.
  class Host final : public platform::WindowHandler {
   public:
    platform::LRESULT WindowProc(HWND window, platform::UINT message, platform::WPARAM wparam,
                                 platform::LPARAM lparam) override {
      if (message == platform::WM_APP) {
        platform::PostQuitMessage(static_cast<int>(wparam));
        return 0;
      }
      return platform::DefWindowProcW(window, message, wparam, lparam);
    }
  } handler;
  std::promise<HWND> made;
  // The host is created on the dialog's thread so that its messages go through the dialog's loop.
  // The promise hands its handle to this thread.
  auto run = std::async(std::launch::async, [&] {
    const HWND host = platform::CreateWindowExW(0, L"Host", L"Host", platform::WS_POPUP, 0, 0, 10,
                                                10, HWND{}, &handler);
    made.set_value(host);
    Events events;
    const platform::DialogTemplate dialog = Prompt();
    const platform::DialogOutcome outcome =
        platform::CurrentDialogHost().RunModal(dialog, host, events);
    platform::MSG quit{};
    // After RunModal returns, the quit must still be in the queue with code 7, because the dialog
    // posts it again for the loop outside.
    const bool reposted = platform::PeekMessageW(&quit, HWND{}, platform::WM_QUIT,
                                                 platform::WM_QUIT, platform::PM_REMOVE) &&
                          quit.wParam == 7;
    platform::DestroyWindow(host);
    return std::make_pair(outcome, reposted);
  });
  const HWND host = made.get_future().get();
  ASSERT_NE(host, HWND{});
  const HWND window = driver_->WaitForWindow(L"Warning");
  ASSERT_TRUE(platform::IsWindowHandle(window));
  EXPECT_EQ(platform::FindWindowW(L"#32770", L"Warning"), window);
  // The post reaches the host on the dialog's thread, whose handler posts quit 7, and that ends
  // the dialog.
  EXPECT_TRUE(platform::PostMessageW(host, platform::WM_APP, 7, 0));
  const auto [outcome, reposted] = run.get();
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.quit_code, 7);
  EXPECT_TRUE(reposted);
  EXPECT_TRUE(driver_->WaitUntilGone(window));
}

TEST_F(X11DialogTest, MessageBoxesAnswerWithTheirButtons) {
  struct Case {
    platform::UINT type;
    std::function<void(DisplayDriver&, HWND)> act;
    int result;
  };
  // MB_DEFBUTTON2 makes Cancel the default, so Enter answers IDCANCEL. A box with only OK answers
  // IDOK to its close box.
  const Case cases[] = {
      {platform::MB_OKCANCEL | platform::MB_ICONWARNING,
       [](DisplayDriver& d, HWND w) { d.PressKey(w, "Escape"); }, IDCANCEL},
      {platform::MB_OKCANCEL | 0x100 /* MB_DEFBUTTON2 */,
       [](DisplayDriver& d, HWND w) { d.PressKey(w, "Return"); }, IDCANCEL},
      {platform::MB_OK | platform::MB_ICONERROR, [](DisplayDriver& d, HWND w) { d.CloseBox(w); },
       IDOK},
      // A Yes/No box cannot be dismissed: Escape does nothing, Tab and Enter choose No.
      {0x4 /* MB_YESNO */ | 0x20 /* MB_ICONQUESTION */,
       [](DisplayDriver& d, HWND w) {
         d.PressKey(w, "Escape");
         d.CloseBox(w);
         d.PressKey(w, "Tab");
         d.PressKey(w, "Return");
       },
       7 /* IDNO */},
  };
  for (const Case& c : cases) {
    // c is captured by reference. This holds because get() is called before the loop moves on.
    auto answer = std::async(std::launch::async, [&c] {
      return platform::MessageBoxW(platform::kNoWindow, L"Can not load image pic01.png", L"Skyramp",
                                   c.type);
    });
    const HWND window = driver_->WaitForWindow(L"Skyramp");
    ASSERT_TRUE(platform::IsWindowHandle(window));
    c.act(*driver_, window);
    EXPECT_EQ(answer.get(), c.result);
    EXPECT_TRUE(driver_->WaitUntilGone(window));
  }
}

TEST_F(X11DialogTest, MessageBoxesOfSeveralThreadsAreShownAtOnce) {
  // The two boxes run on separate threads and go through the wide and narrow entry points.
  // Answering the second box first shows that the two threads do not wait for each other.
  auto first = std::async(std::launch::async, [] {
    return platform::MessageBoxW(platform::kNoWindow, L"first", L"One", platform::MB_OKCANCEL);
  });
  auto second = std::async(std::launch::async, [] {
    return platform::MessageBoxA(platform::kNoWindow, "second", "Two", platform::MB_OKCANCEL);
  });
  const HWND one = driver_->WaitForWindow(L"One");
  const HWND two = driver_->WaitForWindow(L"Two");
  ASSERT_TRUE(platform::IsWindowHandle(one));
  ASSERT_TRUE(platform::IsWindowHandle(two));
  driver_->PressKey(two, "Escape");
  EXPECT_EQ(second.get(), IDCANCEL);
  driver_->PressKey(one, "Return");
  EXPECT_EQ(first.get(), IDOK);
}

TEST_F(X11DialogTest, TheServerGoingAwayEndsTheDialogAsAQuitAndTheBoxOnStandardError) {
  Events events;
  auto dialog = RunAsync(events);
  auto box = std::async(std::launch::async, [] {
    return platform::MessageBoxW(platform::kNoWindow, L"still here", L"Box", platform::MB_OKCANCEL);
  });
  ASSERT_TRUE(platform::IsWindowHandle(driver_->WaitForWindow(L"Warning")));
  ASSERT_TRUE(platform::IsWindowHandle(driver_->WaitForWindow(L"Box")));
  // The driver's connection is closed before the server stops.
  driver_.reset();  // the test's own connection goes first
  display_.reset();
  const platform::DialogOutcome outcome = dialog.get();
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.quit_code, platform::kDisplayLostExitCode);
  // Without a display the box is written to standard error and answered with its first button.
  EXPECT_EQ(box.get(), IDOK);
}

TEST(MessageBoxText, WithoutADisplayTheBoxIsWrittenAndAnsweredWithItsFirstButton) {
  unsetenv("DISPLAY");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::MessageBoxW(platform::kNoWindow, L"Open Fail!", L"Skyramp", platform::MB_OK),
            IDOK);
  // An unreachable display also sends the box to standard error. For MB_YESNO the first button is
  // Yes, so the answer is IDYES.
  setenv("DISPLAY", ":12345", 1);  // a display that is not there
  EXPECT_EQ(platform::MessageBoxW(platform::kNoWindow, L"Proceed?", L"Q", 0x4 /* MB_YESNO */),
            6 /* IDYES */);
  // This variable forces standard error even if a display could be reached. A null caption is
  // written as "Error".
  setenv("SKYRAMP_MESSAGEBOX", "stderr", 1);
  EXPECT_EQ(platform::MessageBoxA(platform::kNoWindow, "x", nullptr, platform::MB_OKCANCEL), IDOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "message box [Skyramp]: Open Fail!\nmessage box [Q]: Proceed?\n"
            "message box [Error]: x\n");
}

}  // namespace
