#include "vcl/thread.h"

#include <utility>

#include "platform/kernel32/clock.h"

namespace vcl {

TThread::~TThread() {
  // BeforeDestruction has ended the thread, unless the object was freed without it; a thread
  // freeing itself runs this on its own thread.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      Terminate();
      thread_.join();
    }
  }
}

void TThread::BeforeDestruction() {
  if (thread_.get_id() == std::this_thread::get_id()) {
    return;  // a thread freeing itself
  }
  // Whoever frees the thread owns it: it must not free itself as well.
  free_on_terminate_.store(false);
  if (thread_.joinable()) {
    Terminate();
    thread_.join();
  }
}

void TThread::StartOnce() {
  if (!started_) {
    started_ = true;
    thread_ = std::thread(&TThread::Run, this);
  }
}

void TThread::Resume() {
  std::lock_guard lock(mutex_);
  suspended_ = false;
  if (!terminated_.load()) {
    // A pause asked for but not begun is cancelled; the next sleep is a full one.
    wake_.Reset();
  }
  StartOnce();
  changed_.notify_all();
}

void TThread::Suspend() {
  std::lock_guard lock(mutex_);
  suspended_ = true;
  wake_.Set();
}

void TThread::Terminate() {
  std::lock_guard lock(mutex_);
  terminated_.store(true);
  wake_.Set();
  // A thread never resumed starts only to end, so that one that frees itself is freed.
  StartOnce();
  changed_.notify_all();
}

int TThread::WaitFor() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !started_ || finished_; });
  return return_value_;
}

bool TThread::Suspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

bool TThread::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_ || !started_;
}

bool TThread::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void TThread::SetOnFinished(std::function<void()> on_finished) {
  std::lock_guard lock(mutex_);
  on_finished_ = std::move(on_finished);
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(mutex_);
  return fatal_exception_;
}

void TThread::SleepBetweenCycles(platform::DWORD milliseconds) {
  platform::SleepUntilWoken(milliseconds, wake_);
  std::unique_lock lock(mutex_);
  // Suspend and Terminate set the signal under this lock, so a request made from here on
  // leaves it set for the next sleep, and one made before is seen below.
  if (!terminated_.load()) {
    wake_.Reset();
  }
  if (suspended_ && !terminated_.load()) {
    paused_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !suspended_ || terminated_.load(); });
    paused_ = false;
    changed_.notify_all();
  }
}

void TThread::Run() {
  std::function<void()> on_finished;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !suspended_ || terminated_.load(); });
  }
  if (!terminated_.load()) {
    try {
      Execute();
    } catch (...) {
      std::lock_guard lock(mutex_);
      fatal_exception_ = std::current_exception();
    }
  }
  {
    std::lock_guard lock(mutex_);
    on_finished = on_finished_;
  }
  if (on_finished) {
    on_finished();
  }
  const bool free_self = free_on_terminate_.load();
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  if (free_self) {
    FreeObject{}(this);
  }
}

}  // namespace vcl
