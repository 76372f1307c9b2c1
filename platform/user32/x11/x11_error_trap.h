#pragma once
// Xlib set-up and protocol errors. Xlib's default error handler ends the process, yet a window
// of another program may vanish at any moment; the platform layer therefore installs one
// handler for the process that ignores errors nobody asked about and hands the others to the
// innermost ErrorTrap of the thread for that connection. Code that talks to X in the platform
// layer uses traps and installs no handler of its own.
#include <X11/Xlib.h>

#include "platform/core/api.h"

namespace platform::x11 {

// Makes Xlib safe for threads (XInitThreads) and installs the error handler; runs once, before
// the first connection is opened. Safe to call many times.
PLATFORM_API void InitializeXlib();

// Opens a connection after InitializeXlib; null when the display does not open.
PLATFORM_API Display* OpenDisplay(const char* name);

// Catches the protocol errors of one connection on this thread while it lives.
class PLATFORM_API ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to handle every request so far (XSync) and tells whether any failed.
  bool Failed();
  // The first error's code (BadWindow, ...), 0 when none came.
  int error_code() const { return error_code_; }

 private:
  friend int HandleXError(Display*, XErrorEvent*);
  Display* display_;
  ErrorTrap* outer_;
  int error_code_ = 0;
};

}  // namespace platform::x11
