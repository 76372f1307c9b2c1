#include "platform/user32/x11/x11_session.h"

#include <X11/extensions/Xrender.h>

#include <cstdlib>

#include "platform/user32/x11/x11_error_trap.h"

namespace platform::x11 {

std::mutex& XftLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<X11Session> X11Session::Open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    return nullptr;
  }
  Display* display = OpenDisplay(name);
  if (!display) {
    return nullptr;
  }
  // Register the Render extension with the connection before Xft does. Extensions are closed
  // newest first; were Xft's newer, its closing would free its pictures through a Render that
  // was already closed and leave Render's record of this connection behind, which the next
  // connection opened at the same address would then use.
  int event_base = 0, error_base = 0;
  {
    std::lock_guard lock(XftLock());
    XRenderQueryExtension(display, &event_base, &error_base);
  }
  return std::unique_ptr<X11Session>(new X11Session(display));
}

bool X11Session::lost() const {
  return ConnectionLost(display_);
}

X11Session::~X11Session() {
  std::lock_guard lock(XftLock());
  CloseDisplay(display_);
}

}  // namespace platform::x11
