#pragma once
// A wake-up call for a sleeping thread: what a Windows event is to WaitForSingleObject with a
// timeout. A worker sleeps between two of its cycles with SleepUntilWoken (clock.h); another
// thread that wants it to look at its state at once (terminate, pause) sets the signal.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class WakeSignal {
 public:
  // Ends the sleep under way, or the next one. The signal stays set until Reset.
  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }

  // For clocks: waits until the signal is set or done() holds (looked at with the signal's
  // lock held), at most limit of real time. True when the signal is set.
  template <class Rep, class Period, class Done>
  bool WaitFor(std::chrono::duration<Rep, Period> limit, Done done) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return set_ || done(); });
    return set_;
  }
  // For clocks whose time moves by other means than real time: makes a waiter look at its
  // done() again.
  void Notify() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace platform
