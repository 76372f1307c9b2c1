// The window system in use by default: X11 when the display opens, headless otherwise (see
// window_system.h for the environment variables that decide).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/service_slot.h"
#include "platform/kernel32/debug_output.h"
#include "platform/user32/core/window_core.h"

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

std::unique_ptr<winsys::WindowBackend> ChooseBackend() {
  const char* forced = std::getenv("SKYRAMP_WINDOW_SYSTEM");
  const std::string_view choice = forced ? forced : "";
  if (choice != "headless") {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
      if (auto x11 = winsys::MakeX11Backend(display)) {
        return x11;
      }
    }
    if (choice == "x11") {
      OutputDebugStringA("window system: the X display does not open; running headless");
    }
  }
  return winsys::MakeHeadlessBackend(HeadlessScreen());
}

class DefaultWindowSystem final : public winsys::CoreWindowSystem {
 public:
  DefaultWindowSystem() : CoreWindowSystem(ChooseBackend()) {}
};

}  // namespace

PLATFORM_DEFINE_SERVICE(WindowSystem, WindowSystem, DefaultWindowSystem)

std::unique_ptr<WindowSystem> MakeX11WindowSystem(const char* display_name) {
  auto backend = winsys::MakeX11Backend(display_name);
  return backend ? std::make_unique<winsys::CoreWindowSystem>(std::move(backend)) : nullptr;
}

}  // namespace platform
