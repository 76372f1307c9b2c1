// TThread: created suspended, cycles driven by a fake clock, a pause and a termination
// that take effect only between two cycles, and a thread that frees itself.
#include "vcl/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/testing/fake_clock.h"

namespace vcl {
namespace {

using namespace std::chrono_literals;
using platform::DWORD;

// Milliseconds passed to SleepBetweenCycles; the fake clock records each sleep's length.
constexpr DWORD kPeriod = 500;

// Waits (for real, briefly) until a condition that another thread makes true holds.
template <class Condition>
bool Eventually(Condition condition) {
  // Up to 10000 polls 1 ms apart, about ten real seconds, then one last check, so a condition that
  // becomes true at the deadline still counts.
  for (int i = 0; i < 10000; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// What the test thread reports: its cycles, and a gate that can hold a cycle in its middle
// (a poll holding a device lock, an event running).
class Probe {
 public:
  // Counts the cycle, marks it in progress, then blocks until the gate is open. The wait releases
  // the mutex, so the test thread can call Suspend or Terminate while a cycle is held.
  void Cycle() {
    std::unique_lock lock(mutex_);
    ++cycles_;
    inside_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    inside_ = false;
    changed_.notify_all();
  }
  // Only clears the flag; no waiter needs waking, because waiters only wait for the gate to open.
  void CloseGate() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void OpenGate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // True once the given cycle is blocked at the gate; false after 10 seconds.
  bool WaitInside(int cycle) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return inside_ && cycles_ == cycle; });
  }
  // Waits until the count is reached and no cycle is in progress, so the last cycle has finished
  // and the thread is on its way to sleeping.
  bool WaitCycles(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return cycles_ >= count && !inside_; });
  }
  int cycles() const {
    std::lock_guard lock(mutex_);
    return cycles_;
  }
  // Atomic because the thread's destructor sets it, possibly on the worker thread when the thread
  // frees itself, while the test thread reads it.
  std::atomic<bool> destroyed{false};

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int cycles_ = 0;
  bool inside_ = false;
  bool open_ = true;
};

class CycleThread : public TThread {
 public:
  explicit CycleThread(Probe& probe) : probe_(probe) {}
  // In the self-freeing tests this flag is how the test learns that the thread deleted itself.
  ~CycleThread() override { probe_.destroyed = true; }

 protected:
  void Execute() override {
    // Terminated is checked only between cycles, so a termination during a cycle lets that cycle
    // finish first.
    while (!Terminated()) {
      probe_.Cycle();
      SleepBetweenCycles(kPeriod);
    }
  }

 private:
  Probe& probe_;
};

class ThreadTest : public ::testing::Test {
 protected:
  platform::testing::FakeClock clock;
  Probe probe;
};

// A new thread is suspended and paused, and runs no cycle. After Resume it runs one cycle and
// sleeps 500. Advancing 499 wakes nothing, and the extra 1 starts the second cycle; the two
// recorded sleeps are {500, 500}.
TEST_F(ThreadTest, RunsNothingUntilResumedThenOneCyclePerPeriod) {
  Owned<CycleThread> thread = Make<CycleThread>(probe);
  EXPECT_TRUE(thread->Suspended());
  EXPECT_TRUE(thread->Paused());
  EXPECT_EQ(probe.cycles(), 0);

  thread->Resume();
  ASSERT_TRUE(probe.WaitCycles(1));
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.Advance(kPeriod - 1);
  EXPECT_EQ(probe.cycles(), 1);
  clock.Advance(1);
  ASSERT_TRUE(probe.WaitCycles(2));
  ASSERT_TRUE(clock.WaitForSleepers(1));
  EXPECT_EQ(clock.sleeps(), (std::vector<DWORD>{kPeriod, kPeriod}));
}

TEST_F(ThreadTest, SuspendInsideACycleTakesEffectAfterIt) {
  Owned<CycleThread> thread = Make<CycleThread>(probe);
  probe.CloseGate();
  thread->Resume();
  ASSERT_TRUE(probe.WaitInside(1));

  // Paused stays false until the held cycle ends. The thread then pauses instead of sleeping, so
  // no sleeper is registered.
  thread->Suspend();  // returns while the cycle is still under way
  EXPECT_FALSE(thread->Paused());
  probe.OpenGate();
  ASSERT_TRUE(Eventually([&] { return thread->Paused(); }));
  EXPECT_EQ(clock.sleepers(), 0u);  // paused at once instead of sleeping

  // Ten periods pass while paused without a cycle; Resume starts the next cycle at once, without
  // waiting out a period.
  clock.Advance(10 * kPeriod);
  EXPECT_EQ(probe.cycles(), 1);
  thread->Resume();  // the next cycle starts at once
  ASSERT_TRUE(probe.WaitCycles(2));
  ASSERT_TRUE(clock.WaitForSleepers(1));
}

TEST_F(ThreadTest, SuspendWakesASleepingThreadIntoItsPause) {
  Owned<CycleThread> thread = Make<CycleThread>(probe);
  thread->Resume();
  ASSERT_TRUE(clock.WaitForSleepers(1));
  // Suspending a sleeping thread wakes it out of its sleep into the pause, and no further cycle
  // runs.
  thread->Suspend();
  ASSERT_TRUE(Eventually([&] { return thread->Paused(); }));
  EXPECT_EQ(clock.sleepers(), 0u);
  EXPECT_EQ(probe.cycles(), 1);
}

TEST_F(ThreadTest, ResumeBeforeThePauseBeganCancelsIt) {
  Owned<CycleThread> thread = Make<CycleThread>(probe);
  probe.CloseGate();
  thread->Resume();
  ASSERT_TRUE(probe.WaitInside(1));
  thread->Suspend();
  // A Resume that comes before the cycle ends cancels the Suspend, so the thread goes into a
  // normal full sleep.
  thread->Resume();
  probe.OpenGate();
  ASSERT_TRUE(clock.WaitForSleepers(1));  // a full sleep, no pause
  EXPECT_FALSE(thread->Paused());
  clock.Advance(kPeriod);
  ASSERT_TRUE(probe.WaitCycles(2));
}

TEST_F(ThreadTest, TerminateInsideACycleEndsAfterItAndTheThreadFreesItself) {
  auto owned = MakeSelfFreeing<CycleThread>(probe);
  // release hands the lifetime to the thread itself; after destroyed becomes true, thread must not
  // be used.
  CycleThread* thread = owned.release();
  probe.CloseGate();
  thread->Resume();
  ASSERT_TRUE(probe.WaitInside(1));

  thread->Terminate();
  EXPECT_FALSE(probe.destroyed);
  probe.OpenGate();
  ASSERT_TRUE(Eventually([&] { return probe.destroyed.load(); }));
  EXPECT_EQ(probe.cycles(), 1);  // ended without the clock moving: its sleep was cut short
}

TEST_F(ThreadTest, TerminateWakesASleepingOrPausedThread) {
  // In both states Terminate wakes the thread without the clock moving, so WaitFor returns with
  // exactly one cycle run.
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "sleeping");
    Probe local;
    Owned<CycleThread> thread = Make<CycleThread>(local);
    thread->Resume();
    ASSERT_TRUE(local.WaitCycles(1));
    ASSERT_TRUE(clock.WaitForSleepers(1));
    if (paused) {
      thread->Suspend();
      ASSERT_TRUE(Eventually([&] { return thread->Paused(); }));
    }
    thread->Terminate();
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(local.cycles(), 1);
  }
}

TEST_F(ThreadTest, TerminatedBeforeItsFirstResumeItNeverRunsAndStillFreesItself) {
  auto owned = MakeSelfFreeing<CycleThread>(probe);
  // Terminating before the first Resume means Execute runs no cycle, and the thread still deletes
  // itself.
  owned.release()->Terminate();
  ASSERT_TRUE(Eventually([&] { return probe.destroyed.load(); }));
  EXPECT_EQ(probe.cycles(), 0);
}

TEST_F(ThreadTest, FreeingEndsTheThreadWhileTheDerivedObjectStillExists) {
  Owned<CycleThread> thread = Make<CycleThread>(probe);
  thread->Resume();
  ASSERT_TRUE(clock.WaitForSleepers(1));
  // Freeing a sleeping thread wakes it and waits for it to end. destroyed is already true when
  // reset returns, and no second cycle ran.
  thread.reset();
  EXPECT_TRUE(probe.destroyed);
  EXPECT_EQ(probe.cycles(), 1);
}

TEST_F(ThreadTest, AnExceptionFromExecuteEndsTheThreadAndIsKept) {
  class Throwing : public TThread {
   protected:
    // The exception is caught by the thread itself: the thread finishes, OnFinished runs, and the
    // exception is kept for FatalException.
    void Execute() override { throw std::runtime_error("broken"); }
  };
  Owned<Throwing> thread = Make<Throwing>();
  std::atomic<bool> finished{false};
  thread->SetOnFinished([&] { finished = true; });
  thread->Resume();
  thread->WaitFor();
  EXPECT_TRUE(finished);
  ASSERT_TRUE(thread->FatalException());
  EXPECT_THROW(std::rethrow_exception(thread->FatalException()), std::runtime_error);
}

}  // namespace
}  // namespace vcl
