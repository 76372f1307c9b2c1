#pragma once
// The Wayland window system: a layered window (the overlay) is shown as a layer-shell surface
// of the compositor (wayland_compositor.h); every other window, and the messages between
// programs, go to the window system beneath it: X11 when an X display (XWayland) is at hand,
// headless otherwise.
#include <memory>
#include <optional>

#include "platform/user32/core/window_backend.h"
#include "platform/user32/wayland/wayland_compositor.h"

namespace platform::wayland {

std::unique_ptr<winsys::WindowBackend> MakeWaylandBackend(
    std::unique_ptr<Compositor> compositor, std::unique_ptr<winsys::WindowBackend> beneath);

// Shows an image as the whole content of a layered window of the current Wayland window
// system (rows as x11::ShowWindowImage takes them). Nullopt when the window is not one of its
// overlays; false when the compositor refused the surface or the buffer.
std::optional<bool> ShowWindowImage(HWND window, int width, int height, const FillRows& fill);

}  // namespace platform::wayland
