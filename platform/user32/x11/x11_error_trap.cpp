#include "platform/user32/x11/x11_error_trap.h"

#include <mutex>

namespace platform::x11 {
namespace {

thread_local ErrorTrap* innermost_trap = nullptr;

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
  });
}

Display* OpenDisplay(const char* name) {
  InitializeXlib();
  return XOpenDisplay(name);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(innermost_trap) {
  innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  innermost_trap = outer_;
}

bool ErrorTrap::Failed() {
  XSync(display_, False);
  return error_code_ != 0;
}

}  // namespace platform::x11
