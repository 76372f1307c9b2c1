#pragma once
// A clock whose ticks the test sets. Sleep records the pause and advances the ticks by it;
// with an auto step, every TickCount call also advances the ticks (for loops that poll time).
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/service.h"

namespace platform::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(DWORD start = 0) : ticks_(start), scope_(*this) {}

  DWORD TickCount() override { return ticks_.fetch_add(auto_step_.load()) ; }
  void Sleep(DWORD milliseconds) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(milliseconds);
    }
    ticks_.fetch_add(milliseconds);
  }

  void Set(DWORD ticks) { ticks_.store(ticks); }
  void Advance(DWORD milliseconds) { ticks_.fetch_add(milliseconds); }
  void SetAutoStep(DWORD step) { auto_step_.store(step); }
  DWORD Now() const { return ticks_.load(); }
  std::vector<DWORD> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::atomic<DWORD> ticks_;
  std::atomic<DWORD> auto_step_{0};
  mutable std::mutex mutex_;
  std::vector<DWORD> sleeps_;
  ScopedService<Clock> scope_;
};

}  // namespace platform::testing
