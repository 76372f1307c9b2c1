#pragma once
// A clock whose ticks the test sets. Sleep records the pause and advances the ticks by it;
// with an auto step, every TickCount call also advances the ticks (for loops that poll time).
//
// The sleep of a worker thread between two of its cycles (SleepUntilWoken) lasts until the
// fake time has passed its end, or until the sleeper is woken: a test drives such threads one
// cycle at a time, waiting (for real, briefly) until they have gone to sleep.
//
//   FakeClock clock;                // installed while it lives
//   thread->Resume();
//   clock.WaitForSleepers(1);       // the first cycle has run, the thread sleeps
//   clock.Advance(2000);            // the next cycle runs
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/service.h"
#include "platform/kernel32/clock.h"

namespace platform::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(DWORD start = 0) : ticks_(start), scope_(*this) {}

  DWORD TickCount() override {
    const DWORD step = auto_step_.load();
    const DWORD now = ticks_.fetch_add(step);
    if (step != 0) {
      WakeSleepers();
    }
    return now;
  }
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
    sleepers_changed_.notify_all();
    const bool woken = wake.WaitFor(std::chrono::hours(1), [&] {
      return static_cast<DWORD>(ticks_.load() - start) >= milliseconds;
    });
    {
      std::lock_guard lock(mutex_);
      sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), &wake));
    }
    sleepers_changed_.notify_all();
    return woken;
  }

  // A wait for a message (MsgWaitForMultipleObjectsEx with a timeout): a look at what has
  // arrived, then the time moves on to the wait's end; a message that is there by then ends
  // the wait for its caller. The waits are counted, not recorded as sleeps.
  void WaitForEvent(DWORD milliseconds, const std::function<void(DWORD)>& wait) override {
    wait(0);
    event_waits_.fetch_add(1);
    Advance(milliseconds);
  }
  std::size_t event_waits() const { return event_waits_.load(); }

  void Set(DWORD ticks) {
    ticks_.store(ticks);
    WakeSleepers();
  }
  void Advance(DWORD milliseconds) {
    ticks_.fetch_add(milliseconds);
    WakeSleepers();
  }
  void SetAutoStep(DWORD step) { auto_step_.store(step); }
  DWORD Now() const { return ticks_.load(); }
  // Every sleep asked for, plain and wakeable, in order.
  std::vector<DWORD> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

  // How many threads sleep in SleepUntilWoken now.
  std::size_t sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
  }
  // Waits until at least count threads sleep in SleepUntilWoken; false when that does not
  // happen within limit of real time.
  bool WaitForSleepers(std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return sleepers_changed_.wait_for(lock, limit, [&] { return sleepers_.size() >= count; });
  }

 private:
  // Sleepers look at the time again; those whose sleep has ended wake up.
  void WakeSleepers() {
    std::lock_guard lock(mutex_);
    for (WakeSignal* sleeper : sleepers_) {
      sleeper->Notify();
    }
  }

  std::atomic<DWORD> ticks_;
  std::atomic<DWORD> auto_step_{0};
  std::atomic<std::size_t> event_waits_{0};
  mutable std::mutex mutex_;
  std::condition_variable sleepers_changed_;
  std::vector<WakeSignal*> sleepers_;
  std::vector<DWORD> sleeps_;
  ScopedService<Clock> scope_;
};

}  // namespace platform::testing
