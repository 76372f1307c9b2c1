#pragma once
// The X11 window system. Each thread that uses windows has its own display connection (its
// link): it creates its windows on it, receives their events on it, and sends messages to other
// programs through it. A worker thread that sends to another program therefore waits on its
// own connection and never on the user interface thread's one. Xlib is initialised for threads
// as well, so that a window's connection can also be used, locked, from another thread.
#include <X11/Xlib.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/user32/core/window_backend.h"
#include "platform/user32/x11/x11_protocol.h"

namespace platform::x11 {

// One top-level window of this process.
struct NativeWindow {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  bool own_colormap = false;
  Atoms atoms{};
  DWORD owner_thread = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  // Wakes the owner thread, so that it looks at events another thread may have read from
  // its connection.
  std::function<void()> wake_owner;
};

class X11Backend final : public winsys::WindowBackend {
 public:
  // first: a connection already open to the display, which the first thread to attach takes
  // (start-up then opens one connection, not two); closed with the backend if none does.
  X11Backend(std::string display_name, Display* first)
      : display_name_(std::move(display_name)), first_(first) {}
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  std::string_view Kind() const override { return "x11"; }
  bool NeedsThreadLink() const override { return true; }
  std::unique_ptr<winsys::BackendThread> AttachThread(std::function<void()> wake) override;

  HWND CreateTopLevel(winsys::BackendThread* thread, const WindowCreation& creation) override;
  void DestroyTopLevel(HWND window) override;
  void ApplyStyles(HWND window, DWORD style, DWORD ex_style, bool visible) override;
  void SetVisible(HWND window, bool visible, DWORD ex_style) override;
  void SetBounds(HWND window, const RECT& rect) override;
  void SetCaption(HWND window, std::wstring_view caption) override;

  HWND FindForeign(winsys::BackendThread* thread, const wchar_t* class_name,
                   const wchar_t* caption) override;
  bool PostForeign(winsys::BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                   LPARAM lparam) override;
  bool SendForeign(winsys::BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                   LPARAM lparam, std::shared_ptr<winsys::SendCompletion> completion) override;

  SIZE PrimaryMonitorSize(winsys::BackendThread* thread) override;
  int RefreshRate(winsys::BackendThread* thread) override;

  std::optional<NativeWindow> Native(HWND window) const;
  bool Owns(Window window) const;
  // Whether the window takes the keyboard focus when it is mapped: a managed window that is
  // not WS_EX_NOACTIVATE.
  bool TakesFocus(Window window) const;
  // A connection closes: its windows are gone with it.
  void ForgetDisplay(Display* display);

 private:
  const std::string display_name_;
  mutable std::mutex mutex_;
  Display* first_ = nullptr;  // guarded by mutex_
  std::unordered_map<Window, NativeWindow> windows_;
};

}  // namespace platform::x11
