#pragma once
// One X connection for one dialog or message box, owned by the thread that runs it. A lost
// connection (x11_error_trap.h) ends what runs on it.
#include <X11/Xlib.h>

#include <memory>

namespace platform::x11 {

class X11Session {
 public:
  // Null when there is no display to connect to.
  static std::unique_ptr<X11Session> Open();
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  Display* display() const { return display_; }
  bool lost() const;
  int screen() const { return screen_; }
  Window root() const { return RootWindow(display_, screen_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

 private:
  explicit X11Session(Display* display) : display_(display), screen_(DefaultScreen(display)) {}
  Display* display_;
  int screen_;
};

}  // namespace platform::x11
