#pragma once
// The message queue of one thread: posted messages, messages sent by other threads and
// programs, the quit request, the windows that need painting and the thread's timers. Any
// thread may add to it; only the owner takes from it and waits on it. On Linux waiting is a poll
// on an eventfd (and the thread's window system connection: linux/thread_queue_linux.cpp); on
// Windows, where only the headless backend runs on this core, a wait on a flag under a condition
// variable (win32/thread_queue_win32.cpp). Either way a wake-up is never lost between a check and
// the wait.
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/user32/core/window_backend.h"

namespace platform::winsys {

struct MessageFilter {
  HWND window{};  // no window: every window of the thread and thread messages
  UINT first = 0;
  UINT last = 0;  // first and last 0: every message number

  bool MatchesNumber(UINT message) const {
    return (first == 0 && last == 0) || (message >= first && message <= last);
  }
  bool Matches(HWND hwnd, UINT message) const {
    return (window == HWND{} || window == hwnd) && MatchesNumber(message);
  }
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD thread_id);
  // Answers the sends still waiting with 0.
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  DWORD thread_id() const { return thread_id_; }

  // From any thread. Post and PushSent fail once the thread has ended; a refused send is
  // handed back to the caller to answer.
  void Wake();
  bool Post(const MSG& msg);
  std::optional<PendingSend> PushSent(PendingSend send);
  void PostQuit(int exit_code);
  void MarkPaint(HWND window);
  void ClearPaint(HWND window);
  UINT SetTimer(HWND window, UINT id, UINT elapse, DWORD now);
  bool KillTimer(HWND window, UINT id);
  void KillTimers(HWND window);

  // From the owner thread.
  std::optional<PendingSend> TakeSent();
  // Posted messages, then the quit request (whatever the filter), then WM_PAINT, then a due
  // WM_TIMER. With remove, a posted message or the quit request leaves the queue and a timer
  // starts its next period.
  bool Take(MSG* msg, const MessageFilter& filter, bool remove, DWORD now);
  // Whether Take with no filter would find something (a sent message counts too).
  bool HasMessage(DWORD now) const;
  // Milliseconds until the next timer is due (0 when one is due), -1 without timers.
  int MillisecondsToNextTimer(DWORD now) const;
  // Waits until woken, until one of extra_fds (-1: none) is readable, or timeout_ms (-1: no
  // limit) passes.
  void Wait(int timeout_ms, std::initializer_list<int> extra_fds);
  // The thread has ended: no more messages are taken; returns the sends still waiting.
  std::vector<PendingSend> Close();

  // The owner thread's link to the window system (owner thread only).
  BackendThread* link() const { return link_.get(); }
  // The link was lost; the thread's session ends at its next look at the queue (owner thread
  // only). TakeLinkLost tells it once.
  void MarkLinkLost() { link_lost_ = true; }
  bool TakeLinkLost() { return std::exchange(link_lost_, false); }
  void set_link(std::unique_ptr<BackendThread> link) { link_ = std::move(link); }
  std::unique_ptr<BackendThread> release_link() { return std::move(link_); }

 private:
  struct Timer {
    HWND window;
    UINT id;
    UINT elapse;
    DWORD due;
  };

  // What the owner waits on; each system defines it beside its Wake and Wait.
  struct WakeChannel;
  struct WakeChannelDeleter {
    void operator()(WakeChannel* channel) const;
  };

  const DWORD thread_id_;
  std::unique_ptr<WakeChannel, WakeChannelDeleter> wake_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::deque<MSG> posted_;
  std::deque<PendingSend> sent_;
  bool quit_ = false;
  int quit_code_ = 0;
  std::vector<HWND> paint_;
  std::vector<Timer> timers_;
  UINT next_thread_timer_ = 1;
  std::unique_ptr<BackendThread> link_;
  bool link_lost_ = false;
};

}  // namespace platform::winsys
