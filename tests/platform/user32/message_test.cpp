// The message queue of one thread: order, filters, painting, timers and quitting.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/fake_clock.h"
#include "platform/testing/headless_window_system.h"
#include "platform/user32/window.h"

namespace platform {
namespace {

// Records what reaches it; WM_PAINT is validated through the default handling.
class Recorder : public WindowHandler {
 public:
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    seen.push_back(message);
    if (message == WM_USER) {
      return static_cast<LRESULT>(wparam) + lparam;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  std::vector<UINT> seen;
};

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"Test", L"", WS_POPUP, 0, 0, 100, 100, HWND{}, &recorder_);
    ASSERT_NE(window_, HWND{});
  }
  void TearDown() override { DestroyWindow(window_); }

  // Everything Peek returns now, removed (WM_PAINT is dispatched so that it goes away).
  std::vector<UINT> Drain() {
    std::vector<UINT> numbers;
    MSG msg;
    while (PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE)) {
      numbers.push_back(msg.message);
      if (msg.message == WM_PAINT) {
        DispatchMessageW(&msg);
      }
    }
    return numbers;
  }

  testing::FakeClock clock_{1000};
  testing::HeadlessWindows windows_;
  Recorder recorder_;
  HWND window_{};
};

TEST_F(Messages, PostedThenQuitThenPaintThenTimer) {
  SetTimer(window_, 7, 100);
  clock_.Advance(100);
  ShowWindow(window_, SW_SHOW);  // makes the window need painting
  PostMessageW(window_, WM_USER + 1, 1, 2);
  PostMessageW(window_, WM_USER + 2, 3, 4);
  PostQuitMessage(3);
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT, WM_PAINT, WM_TIMER}));
  EXPECT_EQ(Drain(), std::vector<UINT>{});
  KillTimer(window_, 7);
}

TEST_F(Messages, PeekKeepsWhatItDoesNotRemoveAndFilters) {
  PostMessageW(window_, WM_USER, 10, -20);
  PostMessageW(HWND{}, WM_USER + 6, 0, 0);  // a thread message
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(msg.hwnd, window_);
  EXPECT_EQ(msg.wParam, 10u);
  EXPECT_EQ(msg.lParam, -20);
  EXPECT_EQ(msg.time, 1000u);
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, WM_USER + 6, WM_USER + 6, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, HWND{});
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, WM_USER + 6, WM_USER + 6, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, HWND{0x1234}, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessageW(&msg), -10);  // WM_USER answers wParam + lParam
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
}

TEST_F(Messages, GetMessageEndsWithTheQuitCode) {
  PostMessageW(window_, WM_USER, 1, 1);
  PostQuitMessage(42);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, HWND{}, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(GetMessageW(&msg, HWND{}, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_EQ(GetMessageW(nullptr, HWND{}, 0, 0), -1);
  // The quit request comes whatever the filter asks for.
  PostQuitMessage(1);
  ASSERT_TRUE(PeekMessageW(&msg, window_, WM_USER + 7, WM_USER + 7, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(Messages, PaintingFollowsInvalidationAndVisibility) {
  MSG msg;
  InvalidateRect(window_, nullptr, 1);
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));  // hidden windows are not painted
  ShowWindow(window_, SW_SHOWNA);
  // WM_PAINT stays until the window is validated.
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  RECT update;
  EXPECT_TRUE(GetUpdateRect(window_, &update, 0));
  EXPECT_EQ(update, (RECT{0, 0, 100, 100}));
  ValidateRect(window_, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));

  // RedrawWindow as the layered window maker calls it, then UpdateWindow paints at once.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  recorder_.seen.clear();
  UpdateWindow(window_);
  EXPECT_EQ(recorder_.seen, std::vector<UINT>{WM_PAINT});
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  const RECT part{0, 0, 10, 10};
  InvalidateRect(window_, &part, 0);
  RedrawWindow(window_, nullptr, nullptr, RDW_VALIDATE);
  EXPECT_FALSE(GetUpdateRect(window_, nullptr, 0));
  // Hiding drops the pending paint.
  InvalidateRect(window_, nullptr, 0);
  ShowWindow(window_, SW_HIDE);
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
}

TEST_F(Messages, TimersCountTheClockAndCoalesceMissedTicks) {
  ASSERT_EQ(SetTimer(window_, 1, 2500), 1u);
  MSG msg;
  clock_.Advance(2499);
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  clock_.Advance(1);
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, window_);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  // Three periods pass unserved: one WM_TIMER, and the next period starts from then.
  clock_.Advance(7500);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
  clock_.Advance(2499);
  EXPECT_EQ(Drain(), std::vector<UINT>{});
  clock_.Advance(1);
  // Without PM_REMOVE the timer stays due.
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
  EXPECT_TRUE(KillTimer(window_, 1));
  EXPECT_FALSE(KillTimer(window_, 1));
  clock_.Advance(10000);
  EXPECT_EQ(Drain(), std::vector<UINT>{});
}

// The wait of the paced display loops: a message already there ends it at once and stays in
// the queue; otherwise it lasts its time on the tick count (the fake clock moves on by it),
// or until a timer falls due; objects are not offered.
TEST_F(Messages, MsgWaitEndsOnAMessageOrAfterItsTimeOnTheTickCount) {
  const auto wait = [](DWORD milliseconds) {
    return MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  };
  EXPECT_EQ(Drain(), std::vector<UINT>{});
  DWORD before = clock_.Now();
  EXPECT_EQ(wait(250), WAIT_TIMEOUT);
  EXPECT_EQ(clock_.Now() - before, 250u);
  EXPECT_EQ(wait(0), WAIT_TIMEOUT);

  PostMessageW(window_, WM_USER + 1, 0, 0);
  before = clock_.Now();
  EXPECT_EQ(wait(250), WAIT_OBJECT_0);
  EXPECT_EQ(clock_.Now(), before);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_USER + 1});

  // A timer that falls due within the wait ends it then.
  ASSERT_EQ(SetTimer(window_, 7, 100), 7u);
  before = clock_.Now();
  EXPECT_EQ(wait(1000), WAIT_OBJECT_0);
  EXPECT_EQ(clock_.Now() - before, 100u);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
  KillTimer(window_, 7);

  // The quit request and a window to paint count as messages too.
  PostQuitMessage(3);
  EXPECT_EQ(wait(50), WAIT_OBJECT_0);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_QUIT});
  ShowWindow(window_, SW_SHOWNA);
  EXPECT_EQ(wait(50), WAIT_OBJECT_0);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_PAINT});

  const void* handle = nullptr;
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &handle, 10, QS_ALLINPUT, 0), WAIT_FAILED);
}

TEST_F(Messages, TimersAcrossTheTickWrapAndShortPeriods) {
  clock_.Set(0xFFFFFF00u);
  SetTimer(window_, 2, 0x200);  // due after the 32-bit tick counter wraps
  clock_.Advance(0x1FF);
  EXPECT_EQ(Drain(), std::vector<UINT>{});
  clock_.Advance(1);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
  KillTimer(window_, 2);

  SetTimer(window_, 3, 0);  // raised to USER_TIMER_MINIMUM
  clock_.Advance(USER_TIMER_MINIMUM - 1);
  EXPECT_EQ(Drain(), std::vector<UINT>{});
  clock_.Advance(1);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});

  // A thread timer gets its own id and no window.
  const UINT id = SetTimer(HWND{}, 0, 50);
  EXPECT_NE(id, 0u);
  clock_.Advance(50);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, WM_TIMER, WM_TIMER, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_TRUE((msg.hwnd == HWND{} && msg.wParam == id) || msg.hwnd == window_);
  EXPECT_TRUE(KillTimer(HWND{}, id));
  // Destroying a window ends its timers.
  DestroyWindow(window_);
  clock_.Advance(1000);
  EXPECT_EQ(Drain(), std::vector<UINT>{});
  EXPECT_EQ(SetTimer(window_, 1, 10), 0u);
}

TEST_F(Messages, SendOnTheSameThreadIsACallAndPostsOutliveTheirWindow) {
  EXPECT_EQ(SendMessageW(window_, WM_USER, 40, 2), 42);
  EXPECT_EQ(SendMessageW(HWND{0x4321}, WM_USER, 40, 2), 0);
  EXPECT_FALSE(PostMessageW(HWND{0x4321}, WM_USER, 0, 0));
  EXPECT_FALSE(PostMessageW(HWND_BROADCAST, WM_USER, 0, 0));
  PostMessageW(window_, WM_USER + 9, 0, 0);
  DestroyWindow(window_);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  recorder_.seen.clear();
  EXPECT_EQ(DispatchMessageW(&msg), 0);  // the window is gone: nobody gets it
  EXPECT_TRUE(recorder_.seen.empty());
  EXPECT_FALSE(TranslateMessage(&msg));
}

}  // namespace
}  // namespace platform
