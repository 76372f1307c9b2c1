#pragma once
// Driving real X11 windows from tests and tools: a private X server (Xvfb) on a free display,
// and a connection that finds a window by its caption, presses keys and clicks in it (sent
// events, so no focus or pointer is needed), reads back its pixels and saves them as PNG.
// Built as the library platform_x11_driver; the types here carry no X11 header.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_units.h"
#include "platform/types.h"

namespace platform::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb with one screen of this size (24-bit colour); null when it cannot be started.
  static std::unique_ptr<VirtualDisplay> Start(int width = 1024, int height = 768);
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
