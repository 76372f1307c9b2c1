// The window system in use by default: Wayland, X11 or headless (see window_system.h for what
// decides).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/service_slot.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/runtime_folder.h"
#include "platform/user32/core/window_core.h"
#include "platform/user32/headless/linux/window_bus.h"
#include "platform/user32/wayland/wayland_backend.h"

namespace platform {
namespace {

SIZE HeadlessScreen() {
  const char* text = std::getenv("SKYRAMP_HEADLESS_SCREEN");
  int width = 0;
  int height = 0;
  char rest = 0;
  if (text && std::sscanf(text, "%dx%d%c", &width, &height, &rest) == 2 && width > 0 &&
      height > 0 && width <= 65535 && height <= 65535) {
    return {width, height};
  }
  return {1920, 1080};
}

bool HasText(const char* value) {
  return value && *value;
}

// X11 on $DISPLAY when it opens.
std::unique_ptr<winsys::WindowBackend> OpenX11() {
  const char* display = std::getenv("DISPLAY");
  return HasText(display) ? winsys::MakeX11Backend(display) : nullptr;
}

// Without an X display: windows in memory, reached by other programs of the user over the
// window bus in the runtime folder (plain headless when that folder cannot be used).
std::unique_ptr<winsys::WindowBackend> WithoutX() {
  if (const auto runtime = RuntimeFolder()) {
    if (auto bus = window_bus::MakeWindowBusBackend(HeadlessScreen(), *runtime / "windows")) {
      return bus;
    }
  }
  return winsys::MakeHeadlessBackend(HeadlessScreen());
}

// What the choice was.
struct Choice {
  std::unique_ptr<winsys::WindowBackend> backend;
  bool shows_overlays = true;
};

// Wayland when $WAYLAND_DISPLAY names a compositor with layer-shell (over X11 when an X display
// opens, which then carries the messages between programs; over the window bus otherwise);
// else X11 when the display opens; else the window bus. A compositor without layer-shell
// (GNOME's) leaves the overlay to XWayland, or, without an X display, to the notifications.
// SKYRAMP_WINDOW_SYSTEM=headless keeps everything in the process.
Choice ChooseBackend() {
  const char* forced = std::getenv("SKYRAMP_WINDOW_SYSTEM");
  const std::string_view choice = forced ? forced : "";
  Choice chosen;
  if (choice == "headless") {
    chosen.backend = winsys::MakeHeadlessBackend(HeadlessScreen());
    return chosen;
  }
  if (choice != "x11" && (choice == "wayland" || HasText(std::getenv("WAYLAND_DISPLAY")))) {
    auto compositor = wayland::Compositor::Connect(nullptr);
    if (compositor && compositor->OffersLayerShell()) {
      auto beneath = OpenX11();
      OutputDebugStringA(beneath ? "window system: Wayland, the overlay on the layer shell; "
                                   "messages between programs through X11"
                                 : "window system: Wayland, the overlay on the layer shell; "
                                   "messages between programs over the window bus");
      if (!beneath) {
        beneath = WithoutX();
      }
      chosen.backend = wayland::MakeWaylandBackend(std::move(compositor), std::move(beneath));
      return chosen;
    }
    if (compositor) {
      compositor.reset();
      chosen.backend = OpenX11();
      OutputDebugStringA(chosen.backend
                             ? "window system: the Wayland compositor offers no layer shell; "
                               "the overlay goes through X11 (XWayland)"
                             : "window system: the Wayland compositor offers no layer shell "
                               "and no X display opens; levels are shown as notifications");
      if (!chosen.backend) {
        chosen.backend = WithoutX();
        chosen.shows_overlays = false;
      }
      return chosen;
    }
    if (choice == "wayland") {
      OutputDebugStringA("window system: no Wayland compositor answers");
    }
  }
  chosen.backend = OpenX11();
  if (!chosen.backend) {
    if (choice == "x11") {
      OutputDebugStringA("window system: the X display does not open; running headless");
    }
    chosen.backend = WithoutX();
  }
  return chosen;
}

class DefaultWindowSystem final : public winsys::CoreWindowSystem {
 public:
  DefaultWindowSystem() : DefaultWindowSystem(ChooseBackend()) {}
  bool ShowsOverlays() const override { return shows_overlays_; }

 private:
  explicit DefaultWindowSystem(Choice choice)
      : CoreWindowSystem(std::move(choice.backend)), shows_overlays_(choice.shows_overlays) {}
  const bool shows_overlays_;
};

}  // namespace

PLATFORM_DEFINE_SERVICE(WindowSystem, WindowSystem, DefaultWindowSystem)

std::unique_ptr<WindowSystem> MakeX11WindowSystem(const char* display_name) {
  auto backend = winsys::MakeX11Backend(display_name);
  return backend ? std::make_unique<winsys::CoreWindowSystem>(std::move(backend)) : nullptr;
}

std::unique_ptr<WindowSystem> MakeWindowBusWindowSystem(const char* folder) {
  std::optional<std::filesystem::path> where;
  if (folder) {
    where = folder;
  } else if (const auto runtime = RuntimeFolder()) {
    where = *runtime / "windows";
  }
  auto backend = where ? window_bus::MakeWindowBusBackend(HeadlessScreen(), *where) : nullptr;
  return backend ? std::make_unique<winsys::CoreWindowSystem>(std::move(backend)) : nullptr;
}

std::unique_ptr<WindowSystem> MakeWaylandWindowSystem(const char* display_name) {
  auto compositor = wayland::Compositor::Connect(display_name);
  if (!compositor || !compositor->OffersLayerShell()) {
    return nullptr;
  }
  return std::make_unique<winsys::CoreWindowSystem>(wayland::MakeWaylandBackend(
      std::move(compositor), winsys::MakeHeadlessBackend(HeadlessScreen())));
}

}  // namespace platform
