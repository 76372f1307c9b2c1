#include "platform/user32/x11/x11_session.h"

#include <cstdlib>

#include "platform/user32/x11/x11_error_trap.h"

namespace platform::x11 {

std::unique_ptr<X11Session> X11Session::Open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    return nullptr;
  }
  Display* display = OpenDisplay(name);
  if (!display) {
    return nullptr;
  }
  return std::unique_ptr<X11Session>(new X11Session(display));
}

bool X11Session::lost() const {
  return ConnectionLost(display_);
}

X11Session::~X11Session() {
  CloseDisplay(display_);
}

}  // namespace platform::x11
