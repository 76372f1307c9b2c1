#pragma once
// Xlib set-up, protocol errors and the loss of a connection.
//
// Protocol errors: Xlib's default error handler ends the process, yet a window of another
// program may vanish at any moment; the platform layer therefore installs one handler for the
// process that ignores errors nobody asked about and hands the others to the innermost
// ErrorTrap of the thread for that connection. Code that talks to X in the platform layer uses
// traps and installs no handler of its own.
//
// A lost connection (the X server went away, or closed this client): Xlib's default handler
// ends the process with exit(1) from whatever thread noticed, and the process's static objects
// are then destroyed while other threads and the program's own objects still use them. The
// platform layer instead lets the Xlib call that noticed return: the connection is marked lost
// and one line on standard error says so. Every later Xlib call on a lost connection returns
// at once without effect (any thread may make it), and its descriptor stays readable for good,
// so a wait must leave it out. Whoever owns the connection looks at ConnectionLost after
// reading from it, ends its work in order and closes it with CloseDisplay.
#include <X11/Xlib.h>

#include "platform/core/api.h"

namespace platform::x11 {

// Makes Xlib safe for threads (XInitThreads) and installs the error handlers; runs once, before
// the first connection is opened. Safe to call many times.
PLATFORM_API void InitializeXlib();

// Opens a connection after InitializeXlib, with the loss of the connection handled as above;
// null when the display does not open.
PLATFORM_API Display* OpenDisplay(const char* name);
// Closes a connection that OpenDisplay opened, lost or not.
PLATFORM_API void CloseDisplay(Display* display);
// Whether the connection was lost (see above).
PLATFORM_API bool ConnectionLost(Display* display);

// Catches the protocol errors of one connection on this thread while it lives.
class PLATFORM_API ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to handle every request so far (XSync) and tells whether any failed.
  // The trap's end waits again only for requests made after the last Failed.
  bool Failed();
  // The first error's code (BadWindow, ...), 0 when none came.
  int error_code() const { return error_code_; }

 private:
  friend int HandleXError(Display*, XErrorEvent*);
  Display* display_;
  ErrorTrap* outer_;
  int error_code_ = 0;
  bool synced_ = false;
  unsigned long synced_at_ = 0;  // the connection's next request number after that sync
};

}  // namespace platform::x11
