/*
 * Keeps one thread's queue state under a single mutex: other threads add messages, sends, paint
 * marks and timers and then call Wake, while the owner drains it through TakeSent and Take in a
 * fixed order. After Close, Take and HasMessage find nothing and Post and PushSent refuse.
 */
#include "platform/user32/core/thread_queue.h"

#include <algorithm>
#include <cstdint>

namespace platform::winsys {
namespace {

// Signed distance on the 32-bit tick circle, so that a wrap of the counter changes nothing.
std::int32_t TicksUntil(DWORD due, DWORD now) {
  // Due 5 with now 0xFFFFFFFB gives 10, not a span of nearly four billion.
  return static_cast<std::int32_t>(due - now);
}

}  // namespace

ThreadQueue::~ThreadQueue() {
  // Each send still unserved is answered, so its sender gets a result.
  for (PendingSend& send : sent_) {
    send.reply(0);
  }
}

bool ThreadQueue::Post(const MSG& msg) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    posted_.push_back(msg);
  }
  // Woken outside the lock, once the message is in place.
  Wake();
  return true;
}

std::optional<PendingSend> ThreadQueue::PushSent(PendingSend send) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return send;
    }
    sent_.push_back(std::move(send));
  }
  Wake();
  return std::nullopt;
}

void ThreadQueue::PostQuit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    // Set even after Close; Take refuses everything once closed.
    quit_ = true;
    quit_code_ = exit_code;
  }
  Wake();
}

void ThreadQueue::MarkPaint(HWND window) {
  {
    std::lock_guard lock(mutex_);
    // Each window is listed once however often it is marked.
    if (std::find(paint_.begin(), paint_.end(), window) != paint_.end()) {
      return;
    }
    paint_.push_back(window);
  }
  Wake();
}

void ThreadQueue::ClearPaint(HWND window) {
  std::lock_guard lock(mutex_);
  std::erase(paint_, window);
}

UINT ThreadQueue::SetTimer(HWND window, UINT id, UINT elapse, DWORD now) {
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  {
    std::lock_guard lock(mutex_);
    if (window == HWND{}) {
      // A thread timer gets an id of its own, unused among the thread's timers.
      do {
        // The counter may wrap past 0, which is skipped, as are ids the thread's timers already
        // use.
        id = next_thread_timer_++;
      } while (id == 0 || std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) {
                 return t.window == HWND{} && t.id == id;
               }));
    }
    const auto it = std::find_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it != timers_.end()) {
      // Setting a known timer again restarts its period from now with the new elapse.
      it->elapse = elapse;
      it->due = now + elapse;
    } else {
      timers_.push_back({window, id, elapse, now + elapse});
    }
  }
  Wake();
  return id;
}

bool ThreadQueue::KillTimer(HWND window, UINT id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; }) >
         0;
}

void ThreadQueue::KillTimers(HWND window) {
  std::lock_guard lock(mutex_);
  std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
}

std::optional<PendingSend> ThreadQueue::TakeSent() {
  std::lock_guard lock(mutex_);
  if (sent_.empty()) {
    return std::nullopt;
  }
  PendingSend send = std::move(sent_.front());
  sent_.pop_front();
  return send;
}

bool ThreadQueue::Take(MSG* msg, const MessageFilter& filter, bool remove, DWORD now) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return false;
  }
  const auto posted = std::find_if(posted_.begin(), posted_.end(),
                                   [&](const MSG& m) { return filter.Matches(m.hwnd, m.message); });
  if (posted != posted_.end()) {
    *msg = *posted;
    if (remove) {
      posted_.erase(posted);
    }
    return true;
  }
  // The quit request is taken whatever the filter asks for, as on Windows.
  if (quit_) {
    *msg = MSG{HWND{}, WM_QUIT, static_cast<WPARAM>(quit_code_), 0, now, {}};
    if (remove) {
      quit_ = false;
    }
    return true;
  }
  for (const HWND window : paint_) {
    if (filter.Matches(window, WM_PAINT)) {
      // WM_PAINT stays until the window is validated.
      *msg = MSG{window, WM_PAINT, 0, 0, now, {}};
      return true;
    }
  }
  Timer* due = nullptr;
  for (Timer& timer : timers_) {
    // Of the timers due and matching, the most overdue one is taken.
    if (TicksUntil(timer.due, now) <= 0 && filter.Matches(timer.window, WM_TIMER) &&
        (!due || TicksUntil(timer.due, now) < TicksUntil(due->due, now))) {
      due = &timer;
    }
  }
  if (due) {
    *msg = MSG{due->window, WM_TIMER, due->id, 0, now, {}};
    if (remove) {
      // The next period counts from now, not from the old due time, so missed periods collapse
      // into one WM_TIMER.
      due->due = now + due->elapse;
    }
    return true;
  }
  return false;
}

bool ThreadQueue::HasMessage(DWORD now) const {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return false;
  }
  // Ignores any filter, so Take with a filter may still find nothing.
  return !posted_.empty() || !sent_.empty() || quit_ || !paint_.empty() ||
         std::any_of(timers_.begin(), timers_.end(),
                     [&](const Timer& t) { return TicksUntil(t.due, now) <= 0; });
}

int ThreadQueue::MillisecondsToNextTimer(DWORD now) const {
  std::lock_guard lock(mutex_);
  int next = -1;
  for (const Timer& timer : timers_) {
    // An overdue timer counts as 0.
    const int left = std::max<std::int32_t>(0, TicksUntil(timer.due, now));
    if (next < 0 || left < next) {
      next = left;
    }
  }
  return next;
}

std::vector<PendingSend> ThreadQueue::Close() {
  std::lock_guard lock(mutex_);
  // The quit request is left as it is; Take returns false for everything once closed.
  closed_ = true;
  posted_.clear();
  paint_.clear();
  timers_.clear();
  std::vector<PendingSend> left(std::make_move_iterator(sent_.begin()),
                                std::make_move_iterator(sent_.end()));
  sent_.clear();
  return left;
}

}  // namespace platform::winsys
