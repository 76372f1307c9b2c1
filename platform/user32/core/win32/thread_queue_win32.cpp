// The wake-up of a thread's queue on Windows, where only the headless backend runs on the window
// core: a flag under a condition variable (the thread has no connection to poll beside it).
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/user32/core/thread_queue.h"

namespace platform::winsys {

struct ThreadQueue::WakeChannel {
  std::mutex mutex;
  std::condition_variable woken_changed;
  bool woken = false;
};

void ThreadQueue::WakeChannelDeleter::operator()(WakeChannel* channel) const {
  delete channel;
}

ThreadQueue::ThreadQueue(DWORD thread_id) : thread_id_(thread_id), wake_(new WakeChannel) {}

void ThreadQueue::Wake() {
  {
    std::lock_guard lock(wake_->mutex);
    wake_->woken = true;
  }
  wake_->woken_changed.notify_one();
}

void ThreadQueue::Wait(int timeout_ms, std::initializer_list<int> /*extra_fds: none here*/) {
  std::unique_lock lock(wake_->mutex);
  const auto woken = [this] { return wake_->woken; };
  if (timeout_ms < 0) {
    wake_->woken_changed.wait(lock, woken);
  } else {
    wake_->woken_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), woken);
  }
  wake_->woken = false;
}

}  // namespace platform::winsys
