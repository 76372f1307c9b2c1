// The level flow across the main thread and the case client's status polling thread: changes
// from the two never interleave, and a companion that answers the notification with a
// synchronous UM_COMPANION does not deadlock the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/Main.h"
#include "tests/app/app_test_support.h"

namespace skyramp {
namespace {

using namespace platform;
using testing::AppFixture;
using testing::CompanionWindow;
using testing::EventLog;
using testing::FakeAcpi;
using testing::OverlayRecorder;
using Events = std::vector<std::string>;

// The status polling thread as the case client runs it: StepLevel under the client's lock.
std::uint32_t PressTheCaseSwitch(TMainForm& form) {
  std::lock_guard lock(form.CaseClient()->Lock());
  return form.StepLevel();
}

TEST(LevelThreads, ACompanionAnsweringWithASynchronousMessageDoesNotDeadlock) {
  AppFixture app;
  app.AddHidLink(true);
  TMainForm& form = app.CreateForm();
  EventLog::Clear();

  // The companion window runs on a thread of its own and answers with level 2.
  std::atomic<bool> companion_ready{false};
  std::atomic<DWORD> companion_thread{0};
  std::thread companion([&] {
    CompanionWindow window(2);
    companion_thread = GetCurrentThreadId();
    companion_ready = true;
    MSG msg;
    while (GetMessageW(&msg, HWND{}, 0, 0) > 0) {
      DispatchMessageW(&msg);
    }
  });
  while (!companion_ready) {
    std::this_thread::yield();
  }

  // The switch is pressed while the main thread is busy elsewhere: StepLevel returns without
  // waiting for anyone, with the client's lock held throughout.
  std::atomic<std::uint32_t> stepped{99};
  std::thread status([&] { stepped = PressTheCaseSwitch(form); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stepped == 99 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (stepped == 99) {
    // The threads can neither be joined nor left behind.
    ADD_FAILURE() << "StepLevel waits for the companion while it holds the client's lock";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  status.join();
  EXPECT_EQ(stepped, 1u);

  // The main thread tells the companion, which answers while the main thread waits.
  while (FakeAcpi::Value() != 2) {
    app.Pump();
    std::this_thread::yield();
  }
  app.Pump();
  PostThreadMessageW(companion_thread, WM_QUIT, 0, 0);
  companion.join();

  EXPECT_EQ(EventLog::Take(), (Events{"get", "set 1", "companion 99 99", "get", "set 2"}));
  // The companion's level 2 came while level 1 was shown: its display request was dropped.
  EXPECT_EQ(OverlayRecorder::LevelsShown(), std::vector<std::int32_t>{1});
  EXPECT_EQ(form.CaseClient()->GetLevel(), 2);
}

TEST(LevelThreads, ChangesFromTheTwoThreadsNeverInterleave) {
  AppFixture app;
  app.AddHidLink(true);
  TMainForm& form = app.CreateForm();
  EventLog::Clear();
  constexpr int kChanges = 200;
  std::thread status([&] {
    for (int i = 0; i < kChanges; ++i) {
      PressTheCaseSwitch(form);
    }
  });
  for (int i = 0; i < kChanges; ++i) {
    form.ApplyLevel(static_cast<std::uint32_t>(i % 3));
  }
  status.join();
  app.Pump();
  const Events events = EventLog::Take();
  ASSERT_EQ(events.size(), 4u * kChanges);
  for (std::size_t i = 0; i < events.size(); i += 2) {
    ASSERT_EQ(events[i], "get") << i;
    ASSERT_TRUE(events[i + 1].starts_with("set ")) << i;
  }
}

}  // namespace
}  // namespace skyramp
