// Registrations for the system's notifications: sleep before the system sleeps (sent, so the
// window has handled it when the delivery returns), the two resume events posted in order,
// the end of the session only to the windows that asked for it.
#include "platform/user32/system_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/service.h"
#include "platform/testing/headless_window_system.h"
#include "platform/user32/window.h"

namespace platform {
namespace {

constexpr UINT kDone = WM_USER + 1;

struct Received {
  UINT message;
  WPARAM wparam;
  friend bool operator==(const Received&, const Received&) = default;
};

class RecordingWindow : public WindowHandler {
 public:
  RecordingWindow() {
    window = CreateWindowExW(0, L"Recipient", L"", WS_POPUP, 0, 0, 1, 1, {}, this);
  }
  ~RecordingWindow() override { DestroyWindow(window); }
  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_POWERBROADCAST || message == WM_ENDSESSION || message == kDone) {
      std::lock_guard lock(mutex_);
      received_.push_back({message, wparam});
      return 1;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  HWND window{};

 private:
  mutable std::mutex mutex_;
  std::vector<Received> received_;
};

class RecordingSource : public SystemEventSource {
 public:
  void Start(std::function<void(SystemEvent)> deliver) override {
    ++starts;
    deliver_ = std::move(deliver);
  }
  // Delivers from a thread of its own, as a real source does, then tells the window.
  std::thread DeliverFromAnotherThread(SystemEvent event, HWND tell, std::atomic<bool>& returned) {
    return std::thread([this, &returned, event, tell] {
      deliver_(event);
      returned = true;
      PostMessageW(tell, kDone, 0, 0);
    });
  }
  int starts = 0;

 private:
  std::function<void(SystemEvent)> deliver_;
};

class NotificationTest : public ::testing::Test {
 protected:
  // Pumps the test thread's messages (serving what is sent to it) until kDone arrives.
  void PumpUntilDone(const RecordingWindow& target) {
    MSG msg;
    while (GetMessageW(&msg, HWND{}, 0, 0) > 0) {
      DispatchMessageW(&msg);
      if (msg.message == kDone && msg.hwnd == target.window) {
        return;
      }
    }
  }
  // Delivers an event the way the source does and returns what the window got before kDone.
  std::vector<Received> Deliver(SystemEvent event, RecordingWindow& window) {
    std::atomic<bool> returned{false};
    const std::size_t before = window.received().size();
    std::thread deliverer = source.DeliverFromAnotherThread(event, window.window, returned);
    PumpUntilDone(window);
    deliverer.join();
    EXPECT_TRUE(returned);
    std::vector<Received> got = window.received();
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(before));
    got.pop_back();  // kDone
    return got;
  }

  testing::HeadlessWindows windows;
  RecordingSource source;
  ScopedService<SystemEventSource> scope{source};
};

TEST_F(NotificationTest, SleepIsSentAndResumePostsAutomaticThenSuspendResume) {
  RecordingWindow window;
  const HPOWERNOTIFY registration =
      RegisterSuspendResumeNotification(window.window, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(source.starts, 1);

  EXPECT_EQ(Deliver(SystemEvent::Suspending, window),
            (std::vector<Received>{{WM_POWERBROADCAST, PBT_APMSUSPEND}}));
  EXPECT_EQ(Deliver(SystemEvent::Resumed, window),
            (std::vector<Received>{{WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
                                   {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND}}));
  EXPECT_TRUE(Deliver(SystemEvent::SessionEnding, window).empty());  // not asked for

  EXPECT_TRUE(UnregisterSuspendResumeNotification(registration));
  EXPECT_TRUE(Deliver(SystemEvent::Suspending, window).empty());
  EXPECT_FALSE(UnregisterSuspendResumeNotification(registration));
}

TEST_F(NotificationTest, SessionEndGoesOnlyToWindowsThatAskedForIt) {
  RecordingWindow session_window;
  RecordingWindow power_window;
  const HSESSIONNOTIFY session = RegisterSessionEndNotification(session_window.window);
  const HPOWERNOTIFY power =
      RegisterSuspendResumeNotification(power_window.window, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(session, nullptr);
  ASSERT_NE(power, nullptr);

  EXPECT_EQ(Deliver(SystemEvent::SessionEnding, session_window),
            (std::vector<Received>{{WM_ENDSESSION, 1}}));
  EXPECT_TRUE(power_window.received().empty());
  EXPECT_TRUE(Deliver(SystemEvent::Suspending, session_window).empty());

  // A handle of one kind does not unregister the other kind.
  EXPECT_FALSE(UnregisterSuspendResumeNotification(reinterpret_cast<HPOWERNOTIFY>(session)));
  EXPECT_TRUE(UnregisterSessionEndNotification(session));
  EXPECT_TRUE(UnregisterSuspendResumeNotification(power));
}

TEST_F(NotificationTest, RefusesNoWindowAndOtherRecipientKinds) {
  RecordingWindow window;
  EXPECT_EQ(RegisterSuspendResumeNotification(HWND{}, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
  EXPECT_EQ(RegisterSuspendResumeNotification(window.window, 1), nullptr);
  EXPECT_EQ(RegisterSessionEndNotification(HWND{}), nullptr);
  EXPECT_FALSE(UnregisterSessionEndNotification(nullptr));
  EXPECT_EQ(source.starts, 0);
}

}  // namespace
}  // namespace platform
