#pragma once
// The process's connection to a Wayland compositor and the overlays shown on it. A layered
// window is shown as a layer-shell surface on the compositor's overlay layer: centred on the
// output the compositor chooses (its current one), never given the keyboard, with an empty
// input region so that clicks pass through. Its pixels travel in shared-memory buffers of
// premultiplied ARGB8888 that are reused from frame to frame; a new frame waits (briefly) for
// the compositor's frame callback of the previous one, which paces the display.
//
// Events are read and dispatched by a thread of the connection; requests are made by the
// threads that show the windows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/types.h"

namespace platform::wayland {

using FillRows = std::function<void(std::uint8_t* rows, std::size_t stride)>;

class Compositor {
 public:
  enum class State {
    kOpen,
    kRefused,  // the compositor refused a request: this connection is over, a new one may work
    kGone,     // the compositor went away
  };

  // Connects to the named display (null: $WAYLAND_DISPLAY) and learns what it offers; null
  // when no compositor answers there.
  static std::unique_ptr<Compositor> Connect(const char* name);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  bool OffersLayerShell() const;
  // The size of the first output's current mode; {0, 0} before an output told it.
  SIZE OutputSize() const;
  // The first output's refresh rate in Hz; 0 before an output told it.
  int OutputRefreshRate() const;
  State state() const;
  // Called once, from the connection's thread, when the compositor goes away.
  void SetGoneHandler(std::function<void()> gone);

  // A window's overlay: Show puts it on the screen with its last image (if it has one), Hide
  // takes it off, Present gives it a new image of width x height (shown at once when the
  // overlay is on the screen, kept for Show otherwise), Forget drops it with its buffers.
  // False (with a debugger line) when the compositor refused the surface or the buffer.
  bool Show(HWND window);
  void Hide(HWND window);
  bool Present(HWND window, int width, int height, const FillRows& fill);
  void Forget(HWND window);

  struct Impl;

 private:
  explicit Compositor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::wayland
