#pragma once
// For the parts of the platform layer that draw into windows on X11 (the layered window
// update): the X side of one of this process's top-level windows.
//
// Windows are created with a 32-bit ARGB visual (depth 32, TrueColor) where the server has
// one, otherwise with the default visual; check depth. Each window lives on the display
// connection of the thread that created it. Xlib is initialised for threads, so the
// connection may be used from any thread inside WithX11Window, which holds the connection's
// lock (XLockDisplay) while `use` runs and afterwards wakes the owner thread, so that events
// read meanwhile are not left unnoticed. Call it from the window's thread where possible, and
// never while the owner thread may be ending.
//
// Protocol errors: use ErrorTrap (x11_error_trap.h); install no error handler of your own.
#include <X11/Xlib.h>

#include <functional>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform::x11 {

struct WindowAccess {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
};

// False (and `use` is not called) when the window is not a top-level X window of this
// process, also when the headless window system is in use.
PLATFORM_API bool WithX11Window(HWND window, const std::function<void(const WindowAccess&)>& use);

}  // namespace platform::x11
