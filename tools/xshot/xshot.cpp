// xshot: saves a window of the X display ($DISPLAY) as a PNG picture, for screenshots of the
// dialogs in the documentation and for demos.
//   xshot <caption> <file.png> [--frame] [--key <keysym>] [--timeout <ms>] [--delay <ms>]
// It waits for a mapped window with that caption (and then --delay, for programs that paint
// after their windows appear, as Wine's do), saves it (with --frame, together with the
// window manager's frame), and then presses the key in it (for example Escape) if one is given.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/text.h"
#include "platform/testing/x11_driver.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: xshot <caption> <file.png> [--frame] [--key <keysym>] [--timeout <ms>] "
                 "[--delay <ms>]\n");
    return 2;
  }
  bool frame = false;
  const char* key = nullptr;
  int timeout = 10000;
  int delay = 0;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frame") == 0) {
      frame = true;
    } else if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      key = argv[++i];
    } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) {
      delay = std::atoi(argv[++i]);
    }
  }
  const char* display = std::getenv("DISPLAY");
  auto driver = platform::testing::DisplayDriver::Connect(display ? display : "");
  if (!driver) {
    std::fprintf(stderr, "xshot: cannot open the display\n");
    return 1;
  }
  const platform::HWND window = driver->WaitForWindow(platform::Utf8ToWide(argv[1]), timeout);
  if (!platform::IsWindowHandle(window)) {
    std::fprintf(stderr, "xshot: no window \"%s\"\n", argv[1]);
    return 1;
  }
  if (delay > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  const auto capture = driver->Grab(window, frame);
  if (!capture || !platform::testing::DisplayDriver::SavePng(*capture, argv[2])) {
    std::fprintf(stderr, "xshot: cannot save %s\n", argv[2]);
    return 1;
  }
  if (key) {
    driver->PressKey(window, key);
  }
  return 0;
}
