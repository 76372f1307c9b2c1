#pragma once
// A latch and a reusable barrier for tests that start threads together. std::latch and
// std::barrier of GCC 12's library wait through its fallback for atomic waits on systems
// without futexes, and with MinGW under Wine that wait now and then never ends; these rest on
// a mutex and a condition variable only.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace test_support {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  void count_down() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) {
      zero_.notify_all();
    }
  }
  void wait() {
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [this] { return count_ == 0; });
  }
  void arrive_and_wait() {
    count_down();
    wait();
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  std::ptrdiff_t count_;
};

// Every phase ends when count threads have arrived; then the next phase begins.
class Barrier {
 public:
  explicit Barrier(std::ptrdiff_t count) : count_(count), waiting_(count) {}
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    const std::size_t phase = phase_;
    if (--waiting_ == 0) {
      ++phase_;
      waiting_ = count_;
      next_.notify_all();
      return;
    }
    next_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable next_;
  const std::ptrdiff_t count_;
  std::ptrdiff_t waiting_;
  std::size_t phase_ = 0;
};

}  // namespace test_support
