// xframes: saves what the screen shows while a window is on it, as PNG frames: for the demo and
// for looking at the overlay's fades.
//   xframes <folder> [--caption TEXT] [--timeout MS] [--margin PX] [--frames N]
// It waits (up to --timeout, default 30000 ms) for a top-level window with the caption
// (default "Skyramp") to be mapped, then reads the screen around the window (the window's
// rectangle and --margin pixels, default 40, on each side) again and again until the window is
// unmapped. It saves N frames (default 6) of the first 300 ms (the fade-in), N of the last
// 300 ms (the fade-out), one in the middle (the hold) and one after the window went, named
// by the milliseconds since the window appeared, and one picture of the whole screen during
// the hold. It prints each file it writes. Exit status: 0 done, 1 no display or no window,
// 2 a wrong command line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdiplus/png.h"
#include "platform/testing/x11_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFadeMs = 300;
constexpr int kSpacingMs = 10;  // frames kept at least this far apart

struct Frame {
  int ms = 0;  // since the window appeared
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // blue, green, red, 255
};

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

std::optional<Frame> Grab(Display* display, const Area& area, int ms) {
  const auto image = platform::testing::ReadPixels(display, DefaultRootWindow(display), area.x,
                                                   area.y, area.width, area.height);
  if (!image) {
    return std::nullopt;
  }
  Frame frame;
  frame.ms = ms;
  frame.width = area.width;
  frame.height = area.height;
  frame.pixels.resize(image->pixels.size());
  for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
    frame.pixels[i] = image->pixels[i + 2];
    frame.pixels[i + 1] = image->pixels[i + 1];
    frame.pixels[i + 2] = image->pixels[i];
    frame.pixels[i + 3] = 255;
  }
  return frame;
}

bool HasCaption(Display* display, Window window, const std::string& caption) {
  char* name = nullptr;
  if (!XFetchName(display, window, &name) || !name) {
    return false;
  }
  const bool same = caption == name;
  XFree(name);
  return same;
}

bool Save(const Frame& frame, const std::filesystem::path& file) {
  if (!platform::WritePng(file, frame.width, frame.height, frame.pixels.data(),
                          static_cast<std::size_t>(frame.width) * 4, false)) {
    std::fprintf(stderr, "xframes: cannot write %s\n", file.c_str());
    return false;
  }
  std::printf("%s\n", file.c_str());
  return true;
}

// count frames spread evenly over [from, to] ms, each the first kept at or after its time.
std::vector<const Frame*> Spread(const std::deque<Frame>& frames, int from, int to, int count) {
  std::vector<const Frame*> chosen;
  for (int i = 0; i < count; ++i) {
    const int at = count == 1 ? from : from + (to - from) * i / (count - 1);
    for (const Frame& frame : frames) {
      if (frame.ms >= at && frame.ms <= to) {
        if (chosen.empty() || chosen.back() != &frame) {
          chosen.push_back(&frame);
        }
        break;
      }
    }
  }
  return chosen;
}

std::string Name(const char* phase, int ms) {
  char name[64];
  std::snprintf(name, sizeof name, "%s-%04dms.png", phase, ms);
  return name;
}

int Usage() {
  std::fputs("usage: xframes <folder> [--caption TEXT] [--timeout MS] [--margin PX] [--frames N]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::filesystem::path folder = argv[1];
  std::string caption = "Skyramp";
  int timeout = 30000;
  int margin = 40;
  int per_fade = 6;
  for (int i = 2; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--caption") == 0 && has_value) {
      caption = argv[++i];
    } else if (std::strcmp(argv[i], "--timeout") == 0 && has_value) {
      timeout = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--margin") == 0 && has_value) {
      margin = std::max(0, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--frames") == 0 && has_value) {
      per_fade = std::clamp(std::atoi(argv[++i]), 1, 50);
    } else {
      return Usage();
    }
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xframes: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::fprintf(stderr, "xframes: waiting for the window \"%s\"\n", caption.c_str());

  // The window appears.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  Window window = 0;
  while (!window) {
    while (!XPending(display)) {
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "xframes: no window \"%s\" appeared\n", caption.c_str());
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && HasCaption(display, event.xmap.window, caption)) {
      window = event.xmap.window;
    }
  }
  const auto appeared = Clock::now();
  const auto since = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - appeared).count());
  };

  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  Area area;
  area.x = std::max(0, attributes.x - margin);
  area.y = std::max(0, attributes.y - margin);
  area.width = std::min(screen_width, attributes.x + attributes.width + margin) - area.x;
  area.height = std::min(screen_height, attributes.y + attributes.height + margin) - area.y;
  const Area screen{0, 0, screen_width, screen_height};

  // Read the screen until the window goes: all of the fade-in, the newest 400 ms for the
  // fade-out, one frame in the middle of the hold and the whole screen at the same moment.
  std::deque<Frame> fade_in;
  std::deque<Frame> recent;
  std::optional<Frame> hold;
  std::optional<Frame> whole;
  int gone_ms = -1;
  while (gone_ms < 0) {
    // The root reports its children's changes: the event's own window is the one unmapped.
    XEvent event;
    while (XCheckTypedEvent(display, UnmapNotify, &event) ||
           XCheckTypedEvent(display, DestroyNotify, &event)) {
      const Window changed =
          event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
      if (changed == window) {
        gone_ms = since();
      }
    }
    if (gone_ms >= 0) {
      break;
    }
    if (Clock::now() > deadline + std::chrono::seconds(30)) {
      std::fprintf(stderr, "xframes: the window stayed; saving what there is\n");
      gone_ms = since();
      break;
    }
    const int ms = since();
    if (!recent.empty() && ms - recent.back().ms < kSpacingMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    std::optional<Frame> frame = Grab(display, area, ms);
    if (!frame) {
      continue;
    }
    if (ms <= kFadeMs + 20) {
      fade_in.push_back(*frame);
    }
    if (!hold && ms >= 1500) {
      hold = *frame;
      whole = Grab(display, screen, ms);
    }
    recent.push_back(std::move(*frame));
    while (!recent.empty() && recent.back().ms - recent.front().ms > kFadeMs + 100) {
      recent.pop_front();
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::optional<Frame> after = Grab(display, area, since());
  XCloseDisplay(display);

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  bool ok = true;
  for (const Frame* frame : Spread(fade_in, 0, kFadeMs, per_fade)) {
    ok = Save(*frame, folder / Name("1-fade-in", frame->ms)) && ok;
  }
  if (hold) {
    ok = Save(*hold, folder / Name("2-hold", hold->ms)) && ok;
  }
  if (whole) {
    ok = Save(*whole, folder / Name("2-hold-screen", whole->ms)) && ok;
  }
  for (const Frame* frame : Spread(recent, gone_ms - kFadeMs, gone_ms, per_fade)) {
    ok = Save(*frame, folder / Name("3-fade-out", frame->ms)) && ok;
  }
  if (after) {
    ok = Save(*after, folder / Name("4-after", after->ms)) && ok;
  }
  return ok ? 0 : 1;
}
