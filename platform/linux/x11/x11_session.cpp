/*
 * Opens the X display named by DISPLAY after Xlib's thread support is set up, and keeps one
 * process-wide mutex for Xft. The destructor takes that mutex, so closing the display cannot
 * overlap Xft work.
 */
#include "platform/linux/x11/x11_session.h"

#include <cstdlib>

namespace platform::x11 {

std::mutex& XftLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<X11Session> X11Session::Open() {
  static std::once_flag threads;
  // XInitThreads must come before any other Xlib call, and call_once runs it once per process.
  std::call_once(threads, [] { XInitThreads(); });
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    return nullptr;
  }
  Display* display = XOpenDisplay(name);
  if (!display) {
    return nullptr;
  }
  return std::unique_ptr<X11Session>(new X11Session(display));
}

X11Session::~X11Session() {
  std::lock_guard lock(XftLock());
  XCloseDisplay(display_);
}

}  // namespace platform::x11
