#pragma once
// One X connection for one dialog or message box, owned by the thread that runs it. Xft and
// its font caches are shared by every connection of the process and are not thread-safe, so
// every Xft call and the closing of a connection take XftLock(). A lost connection
// (x11_error_trap.h) ends what runs on it.
#include <X11/Xlib.h>

#include <memory>
#include <mutex>

namespace platform::x11 {

std::mutex& XftLock();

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
