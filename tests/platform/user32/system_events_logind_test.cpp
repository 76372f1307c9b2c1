// The logind watcher against a stand-in logind on a private bus: sleep and resume with the
// delay lock held until the program has been told, the end of the own session or of the
// machine, and quiet when there is no bus.
#include "platform/user32/linux/system_events_logind.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/user32/fake_logind.h"
#include "tests/support/scoped_environment.h"

namespace platform {
namespace {

using sysevents::testing::FakeLogind;
using sysevents::testing::PrivateBus;
using test_support::ScopedEnvironment;

template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 10000 && !condition(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

class Events {
 public:
  // What deliver records; on_deliver runs inside the delivery (while the lock must be held).
  std::function<void(SystemEvent)> Recorder(std::function<void()> on_deliver = {}) {
    return [this, on_deliver](SystemEvent event) {
      if (on_deliver) {
        on_deliver();
      }
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    };
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return events_.size() >= count; });
  }
  std::vector<SystemEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SystemEvent> events_;
};

class LogindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!bus_.Start(&reason)) {
      GTEST_SKIP() << reason;
    }
    address_.emplace("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().c_str());
    ASSERT_TRUE(logind.Start());
  }

  PrivateBus bus_;
  std::optional<ScopedEnvironment> address_;
  ScopedEnvironment session_{"XDG_SESSION_ID", "c7"};
  FakeLogind logind;
  Events events;
};

TEST_F(LogindTest, SleepAndResumeWithTheDelayLockHeldUntilTheProgramWasTold) {
  std::vector<bool> held_while_delivering;
  LogindEventSource source;
  source.Start(events.Recorder([&] { held_while_delivering.push_back(logind.Held(0)); }));
  ASSERT_TRUE(Eventually([&] { return logind.inhibits().size() == 1; }));
  EXPECT_EQ(logind.inhibits().front(), "sleep:shutdown Skyramp delay");
  EXPECT_TRUE(logind.Held(0));

  logind.EmitPrepareForSleep(true);
  ASSERT_TRUE(events.WaitFor(1));
  EXPECT_EQ(events.events(), std::vector<SystemEvent>{SystemEvent::Suspending});
  EXPECT_EQ(held_while_delivering, std::vector<bool>{true});
  EXPECT_TRUE(Eventually([&] { return !logind.Held(0); }));  // let go once told

  logind.EmitPrepareForSleep(false);
  ASSERT_TRUE(events.WaitFor(2));
  EXPECT_EQ(events.events().back(), SystemEvent::Resumed);
  ASSERT_EQ(logind.inhibits().size(), 2u);  // a new lock for the next sleep
  EXPECT_TRUE(logind.Held(1));
}

TEST_F(LogindTest, TheOwnSessionEndingIsToldOnce) {
  const std::string own = LogindEventSource::OwnSessionId();
  ASSERT_FALSE(own.empty());
  LogindEventSource source;
  source.Start(events.Recorder());
  ASSERT_TRUE(Eventually([&] { return logind.inhibits().size() == 1; }));

  logind.EmitSessionRemoved(own + "0");  // another session
  logind.EmitSessionRemoved(own);
  ASSERT_TRUE(events.WaitFor(1));
  logind.EmitPrepareForShutdown(true);  // already told
  logind.EmitPrepareForSleep(true);     // comes after it: shows that it was not told again
  ASSERT_TRUE(events.WaitFor(2));
  EXPECT_EQ(events.events(),
            (std::vector<SystemEvent>{SystemEvent::SessionEnding, SystemEvent::Suspending}));
}

TEST_F(LogindTest, ShuttingDownEndsTheSessionAndLetsGoOfTheLock) {
  LogindEventSource source;
  source.Start(events.Recorder());
  ASSERT_TRUE(Eventually([&] { return logind.inhibits().size() == 1; }));
  logind.EmitPrepareForShutdown(false);  // called off: nothing
  logind.EmitPrepareForShutdown(true);
  ASSERT_TRUE(events.WaitFor(1));
  EXPECT_EQ(events.events(), std::vector<SystemEvent>{SystemEvent::SessionEnding});
  EXPECT_TRUE(Eventually([&] { return !logind.Held(0); }));
}

TEST(LogindWithoutBus, NothingHappensAndTheSourceStopsAtOnce) {
  const ScopedEnvironment address("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyramp-bus");
  Events events;
  {
    LogindEventSource source;
    source.Start(events.Recorder());
    source.Start(events.Recorder());  // once only
  }
  EXPECT_TRUE(events.events().empty());
}

}  // namespace
}  // namespace platform
