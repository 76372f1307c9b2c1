#pragma once
// A clock for driving worker threads one cycle at a time. Its time moves only when the test
// advances it. A thread sleeping between two cycles (SleepUntilWoken) stays asleep until the
// test has moved the time past the end of its sleep, or until its wake signal is set; the
// test waits (for real, briefly) until the threads it drives have gone to sleep. Plain Sleep
// calls (the short pauses inside a device exchange) pass at once and advance the time, as
// with FakeClock.
//
//   SteppingClock clock;            // installed while it lives
//   thread->Resume();
//   clock.WaitForSleepers(1);       // the first cycle has run, the thread sleeps
//   clock.Advance(2000);            // the next cycle runs
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/service.h"

namespace platform::testing {

class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(DWORD start = 0) : ticks_(start), scope_(*this) {}

  DWORD TickCount() override { return ticks_.load(); }

  void Sleep(DWORD milliseconds) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(milliseconds);
    }
    Advance(milliseconds);
  }

  bool SleepUntilWoken(DWORD milliseconds, WakeSignal& wake) override {
    const DWORD start = ticks_.load();
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(milliseconds);
      sleepers_.push_back(&wake);
    }
    changed_.notify_all();
    const bool woken = wake.WaitFor(std::chrono::hours(1), [&] {
      return static_cast<DWORD>(ticks_.load() - start) >= milliseconds;
    });
    {
      std::lock_guard lock(mutex_);
      sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), &wake));
    }
    changed_.notify_all();
    return woken;
  }

  // Moves the time on; sleepers whose sleep has ended wake up.
  void Advance(DWORD milliseconds) {
    ticks_.fetch_add(milliseconds);
    std::lock_guard lock(mutex_);
    for (WakeSignal* sleeper : sleepers_) {
      sleeper->Notify();
    }
  }

  // Waits until at least count threads sleep in SleepUntilWoken; false when that does not
  // happen within limit of real time.
  bool WaitForSleepers(std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return sleepers_.size() >= count; });
  }

  std::size_t sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
  }
  // Every sleep asked for, plain and wakeable, in order.
  std::vector<DWORD> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  DWORD Now() const { return ticks_.load(); }

 private:
  std::atomic<DWORD> ticks_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WakeSignal*> sleepers_;
  std::vector<DWORD> sleeps_;
  ScopedService<Clock> scope_;
};

}  // namespace platform::testing
