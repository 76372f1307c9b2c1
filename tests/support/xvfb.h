#pragma once
// A private X server for end-to-end tests: Xvfb on a display number of its own (chosen by the
// server with -displayfd), 24-bit colour with the RENDER and Composite extensions (so 32-bit
// ARGB visuals exist), no TCP. While it runs, DISPLAY names it; the old value comes back when
// it stops.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class XvfbServer {
 public:
  explicit XvfbServer(int width = 1280, int height = 1024);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server and waits (at most kEventLimit) until it takes connections. False, with the
  // reason in error(), when Xvfb is missing or does not come up.
  bool Start();
  void Stop();

  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  int width_;
  int height_;
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  std::optional<std::string> old_display_;
};

// Pixels read back from the screen, 4 bytes each in the order red, green, blue, alpha. Alpha
// is 255 where the drawable has no alpha channel.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::array<std::uint8_t, 4> At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
};

// Reads a rectangle of a window (or of the root window: what the screen shows) with XGetImage.
// Null when the rectangle is outside the drawable or the drawable is gone.
std::optional<RgbaImage> ReadPixels(Display* display, Window drawable, int x, int y, int width,
                                    int height);

}  // namespace test_support
