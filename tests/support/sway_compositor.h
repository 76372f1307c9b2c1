#pragma once
// A private Wayland compositor for tests: sway with its headless backend and the pixman
// renderer, one output of the given size on a black background, in a runtime folder of its
// own. sway refuses to run as root, so a root test runs it as the user nobody (setpriv). While
// it runs, WAYLAND_DISPLAY names its socket (by full path) and DISPLAY is unset; the old values
// come back when it stops. Screenshots come from grim, the window tree from swaymsg.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdiplus/png.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"

namespace test_support {

class SwayCompositor {
 public:
  SwayCompositor(int width, int height);
  ~SwayCompositor();
  SwayCompositor(const SwayCompositor&) = delete;
  SwayCompositor& operator=(const SwayCompositor&) = delete;

  // Starts sway and waits (at most 20 s) for its sockets and its background. False, with the
  // reason in error(), when sway is missing or does not come up.
  bool Start();
  // Makes the compositor go away (as at the end of a session).
  void Stop();

  const std::string& socket() const { return socket_; }  // the full path
  const std::string& error() const { return error_; }

  // The whole output (or the rectangle at x, y of width x height) as grim takes it (straight
  // alpha, blue, green, red, alpha); nullopt when grim fails.
  std::optional<platform::DecodedImage> Screenshot() const;
  std::optional<platform::DecodedImage> Screenshot(int x, int y, int width, int height) const;
  // The output of swaymsg with these arguments (e.g. {"-t", "get_tree"}); nullopt on failure.
  std::optional<std::string> Message(const std::vector<std::string>& arguments) const;
  // The id of the focused node of the window tree; nullopt when none is focused.
  std::optional<long> FocusedNode() const;

 private:
  int width_;
  int height_;
  std::filesystem::path folder_;
  ChildProcess sway_;
  std::string socket_;
  std::string ipc_;
  std::string error_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

}  // namespace test_support
