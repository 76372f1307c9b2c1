#pragma once
// What differs between the X11 and the headless window system: where top-level windows live,
// how their state reaches the screen, and how messages reach windows of other programs. The
// message queues, timers, painting and the window table are common (window_core.h).
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/user32/window_system.h"

namespace platform::winsys {

// The answer to one sent message, shared by the waiting sender and whoever answers. The first
// Complete wins; it wakes the sender.
class SendCompletion {
 public:
  explicit SendCompletion(std::function<void()> wake) : wake_(std::move(wake)) {}

  void Complete(LRESULT result) {
    {
      std::lock_guard lock(mutex_);
      if (done_) {
        return;
      }
      done_ = true;
      result_ = result;
    }
    wake_();
  }

  bool Done(LRESULT* result) const {
    std::lock_guard lock(mutex_);
    if (done_) {
      *result = result_;
    }
    return done_;
  }

 private:
  mutable std::mutex mutex_;
  bool done_ = false;
  LRESULT result_ = 0;
  std::function<void()> wake_;
};

// A message sent to a window of this thread by another thread or program, waiting to be
// served. reply is called exactly once, with the handler's result (0 when nobody handles it).
struct PendingSend {
  HWND hwnd{};
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::function<void(LRESULT)> reply;
};

// What arrived on a thread's connection since the last look.
struct BackendEvents {
  std::vector<MSG> posted;
  std::vector<PendingSend> sent;
  std::vector<HWND> exposed;
  // The connection was lost during this look (told once): the thread's windows are gone from
  // the screen, its sends were answered with 0, and nothing arrives any more.
  bool lost = false;
};

// A thread's own link to the window system (on X11, its own display connection). Used only by
// that thread.
class BackendThread {
 public:
  virtual ~BackendThread() = default;
  // A descriptor that becomes readable when something arrives; -1 when there is none (also
  // once the connection is lost).
  virtual int WaitFd() const = 0;
  // Takes what has arrived, without blocking.
  virtual void Pump(BackendEvents& events) = 0;
  // Whether the connection was lost.
  virtual bool Lost() const { return false; }
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual std::string_view Kind() const = 0;

  // Whether threads need a link (the functions below that take one get null otherwise).
  virtual bool NeedsThreadLink() const = 0;
  // Opens the calling thread's link; wake is how a link's owner is woken from another thread.
  // Null when the window system cannot be reached.
  virtual std::unique_ptr<BackendThread> AttachThread(std::function<void()> wake) = 0;

  // Top-level windows of this process. CreateTopLevel runs on the creating thread with its
  // link; it returns the new handle, or no window. The other calls may come from any thread.
  virtual HWND CreateTopLevel(BackendThread* thread, const WindowCreation& creation) = 0;
  virtual void DestroyTopLevel(HWND window) = 0;
  virtual void ApplyStyles(HWND window, DWORD style, DWORD ex_style, bool visible) = 0;
  virtual void SetVisible(HWND window, bool visible, DWORD ex_style) = 0;
  virtual void SetBounds(HWND window, const RECT& rect) = 0;
  virtual void SetCaption(HWND window, std::wstring_view caption) = 0;

  // Windows of other programs, reached through the calling thread's link.
  virtual HWND FindForeign(BackendThread* thread, const wchar_t* class_name,
                           const wchar_t* caption) = 0;
  virtual bool PostForeign(BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam) = 0;
  // Starts a send; the completion is answered later from the thread's Pump (or with 0 when
  // the window goes away). False when the message could not be sent at all.
  virtual bool SendForeign(BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam, std::shared_ptr<SendCompletion> completion) = 0;

  virtual SIZE PrimaryMonitorSize(BackendThread* thread) = 0;
  // The primary monitor's refresh rate in Hz; 0 when unknown.
  virtual int RefreshRate(BackendThread*) { return 0; }

  // The backend this one stands on for the windows it does not show itself (Wayland's: X11 or
  // headless); null for the others.
  virtual WindowBackend* beneath() { return nullptr; }
};

std::unique_ptr<WindowBackend> MakeHeadlessBackend(SIZE screen);
// Null when the display does not open.
std::unique_ptr<WindowBackend> MakeX11Backend(const char* display_name);

}  // namespace platform::winsys
