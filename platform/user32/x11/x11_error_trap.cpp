#include "platform/user32/x11/x11_error_trap.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/core/no_destructor.h"
#include "platform/user32/window_system.h"

// Last: Xlib's internal header (for the connection's own lock) defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform::x11 {
namespace {

thread_local ErrorTrap* innermost_trap = nullptr;

// The connections that were lost and are not closed yet. Never destroyed: a thread may lose
// its connection while the process ends.
class LostConnections {
 public:
  // True the first time any connection of the process is lost.
  bool Add(Display* display) {
    std::lock_guard lock(mutex_);
    lost_.insert(display);
    return !std::exchange(reported_, true);
  }
  void Remove(Display* display) {
    std::lock_guard lock(mutex_);
    lost_.erase(display);
  }
  bool Contains(Display* display) const {
    std::lock_guard lock(mutex_);
    return lost_.contains(display);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<Display*> lost_;
  bool reported_ = false;
};

LostConnections& Lost() {
  static NoDestructor<LostConnections> lost;
  return lost.get();
}

// Xlib calls this first when a connection breaks, on the thread that noticed it, without the
// connection's lock. Said once per process: every connection goes with the server.
int HandleIOError(Display* display) {
  const int reason = errno;
  if (Lost().Add(display)) {
    std::string line = std::string(program_invocation_short_name) +
                       ": lost the connection to the X display \"" + DisplayString(display) + "\"";
    if (reason != 0 && reason != EAGAIN) {
      line += std::string(" (") + std::strerror(reason) + ")";
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
#if !SKYRAMP_HAVE_X_IO_ERROR_EXIT_HANDLER
  // Without the exit handler Xlib ends the process when this returns, from a thread in the
  // middle of its work: end it here without running any destructor, rather than let static
  // objects be destroyed under the threads that use them.
  _exit(kDisplayLostExitCode);
#endif
  return 0;
}

#if SKYRAMP_HAVE_X_IO_ERROR_EXIT_HANDLER
// Xlib calls this after HandleIOError instead of exit(). Before the handlers Xlib took the
// connection's user lock (for the exit it expected) and let go of the connection's own lock,
// which the Xlib call that noticed the loss lets go of again when this returns. As Xlib does
// after the handler of a protocol error, the user lock is given back, so that other threads
// that use the connection see it lost and return instead of waiting for good, and the own
// lock is taken back for the caller to let go of.
void ContinueAfterIOError(Display* display, void*) {
  XUnlockDisplay(display);
#if SKYRAMP_X_IO_ERROR_RETURNS_UNLOCKED
  LockDisplay(display);
#endif
}
#endif

}  // namespace

// Errors arrive on the thread that reads the connection's replies, which is the thread that
// made the request, so the thread's own trap chain is the right place to look.
int HandleXError(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = innermost_trap; trap; trap = trap->outer_) {
    if (trap->display_ == display) {
      if (trap->error_code_ == 0) {
        trap->error_code_ = event->error_code;
      }
      return 0;
    }
  }
  return 0;
}

void InitializeXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(HandleXError);
    XSetIOErrorHandler(HandleIOError);
  });
}

Display* OpenDisplay(const char* name) {
  InitializeXlib();
  Display* display = XOpenDisplay(name);
#if SKYRAMP_HAVE_X_IO_ERROR_EXIT_HANDLER
  if (display) {
    XSetIOErrorExitHandler(display, ContinueAfterIOError, nullptr);
  }
#endif
  return display;
}

void CloseDisplay(Display* display) {
  if (!display) {
    return;
  }
  XCloseDisplay(display);
  // After the close: the address may come back with the next connection.
  Lost().Remove(display);
}

bool ConnectionLost(Display* display) {
  return Lost().Contains(display);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(innermost_trap) {
  innermost_trap = this;
}

// The closing round trip is left out when nothing was asked of the server since Failed made
// one: every error of the requests so far has then arrived already.
ErrorTrap::~ErrorTrap() {
  if (!synced_ || NextRequest(display_) != synced_at_) {
    XSync(display_, False);
  }
  innermost_trap = outer_;
}

bool ErrorTrap::Failed() {
  XSync(display_, False);
  synced_ = true;
  synced_at_ = NextRequest(display_);
  return error_code_ != 0;
}

}  // namespace platform::x11
