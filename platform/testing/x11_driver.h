#pragma once
// Driving real X11 windows from tests and tools, the one X11 helper of both: a private X server
// (Xvfb) on a free display, the same server as a test fixture that DISPLAY names, pixels read
// back from a drawable, and a connection that finds a window by its caption, presses keys and
// clicks in it (sent events, so no focus or pointer is needed), reads back its pixels and saves
// them as PNG. Built as the library platform_x11_driver; the types here carry no X11 header
// (an X connection is a void* here, a Display* to the caller; a drawable its XID).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"
#include "platform/user32/dialog_units.h"

namespace platform::testing {

// Xvfb on a display number of its own (chosen by the server with -displayfd), one screen of
// 24-bit colour with the RENDER and Composite extensions (so 32-bit ARGB visuals exist), no TCP.
class VirtualDisplay {
 public:
  // Starts the server and waits (at most 30 s) until it has a display; null, with the reason in
  // error when given, when Xvfb is missing or does not come up.
  static std::unique_ptr<VirtualDisplay> Start(int width = 1024, int height = 768,
                                               std::string* error = nullptr);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":7"
  // Starts a program (by name, searched in PATH) on this display, e.g. a window manager. It is
  // stopped with the display.
  bool StartClient(const std::vector<std::string>& argv);

 private:
  VirtualDisplay(int pid, std::string name) : pid_(pid), name_(std::move(name)) {}
  int pid_;
  std::string name_;
  std::vector<int> clients_;
};

// A private X server for test fixtures: a VirtualDisplay that takes connections and that
// DISPLAY names while it runs; the old value comes back when it stops.
class XvfbServer {
 public:
  explicit XvfbServer(int width = 1280, int height = 1024);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // False, with the reason in error(), when the server does not come up or take connections.
  bool Start();
  void Stop();

  bool running() const { return server_ != nullptr; }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  int width_;
  int height_;
  std::unique_ptr<VirtualDisplay> server_;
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

// Reads a rectangle of a window (or of the root window: what the screen shows) of the
// connection display (a Display*). Null when the rectangle is outside the drawable or the
// drawable is gone.
std::optional<RgbaImage> ReadPixels(void* display, unsigned long drawable, int x, int y, int width,
                                    int height);

struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class DisplayDriver {
 public:
  static std::unique_ptr<DisplayDriver> Connect(const std::string& display_name);
  ~DisplayDriver();
  DisplayDriver(const DisplayDriver&) = delete;
  DisplayDriver& operator=(const DisplayDriver&) = delete;

  // A mapped window whose caption (_NET_WM_NAME or WM_NAME) is this text, waited for up to
  // timeout_ms (and until it has been drawn once); kNoWindow when none appears.
  // (30 s by default: long enough for a busy machine; a passing test never waits it out.)
  HWND WaitForWindow(std::wstring_view caption, int timeout_ms = 30000);
  bool WaitUntilGone(HWND window, int timeout_ms = 30000);
  std::optional<PixelRect> Geometry(HWND window);  // the client area, relative to the screen
  std::wstring Caption(HWND window);
  std::string Class(HWND window);

  // keysym: an X key name, "Return", "Escape", "Tab", "space".
  void PressKey(HWND window, const char* keysym, bool shift = false);
  void Click(HWND window, int x, int y);
  void CloseBox(HWND window);  // WM_DELETE_WINDOW, as a window manager sends it

  // The window's pixels; with_frame takes the window manager's frame around it as well.
  std::optional<Capture> Grab(HWND window, bool with_frame = false);
  static bool SavePng(const Capture& capture, const std::filesystem::path& file);

 private:
  explicit DisplayDriver(void* display) : display_(display) {}
  void* display_;
};

}  // namespace platform::testing
