/*
 * Looks up the X side of a window through the current window system's backend, or the backend
 * beneath it, and runs the caller's code on it while holding that connection's lock.
 */
#include "platform/user32/x11/x11_window_access.h"

#include "platform/user32/core/window_core.h"
#include "platform/user32/x11/x11_backend.h"

namespace platform::x11 {

bool WithX11Window(HWND window, const std::function<void(const WindowAccess&)>& use) {
  auto* core = dynamic_cast<winsys::CoreWindowSystem*>(&CurrentWindowSystem());
  // Under Wayland the X11 windows are those of the backend beneath.
  winsys::WindowBackend* chosen = core ? &core->backend() : nullptr;
  if (chosen && chosen->beneath()) {
    chosen = chosen->beneath();
  }
  // Any other backend, such as the headless one, gives no native window, so the call returns false
  // without running use.
  auto* backend = dynamic_cast<X11Backend*>(chosen);
  const std::optional<NativeWindow> native = backend ? backend->Native(window) : std::nullopt;
  if (!native) {
    return false;
  }
  XLockDisplay(native->display);
  use(WindowAccess{native->display, native->window, native->visual, native->depth,
                   native->colormap});
  XUnlockDisplay(native->display);
  native->wake_owner();
  return true;
}

}  // namespace platform::x11
