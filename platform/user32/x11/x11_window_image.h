#pragma once
// Shows an image as the whole content of one of this process's X windows, with a whole-window
// alpha (the layered window's constant alpha) that can change later without the image.
//
// Where the server offers RENDER and the window has a 32-bit ARGB visual, the image goes to
// the server once, unscaled, into a pixmap of the window's own, and every show composites it
// onto the window through a solid mask of the alpha (one request, no pixels from the client);
// exposed parts of the window are composited again when the events are read (the thread's
// message pump), and a hidden window keeps its last image as its background. Otherwise the
// image is scaled here and becomes the window's background pixmap, which the server repaints
// on exposure by itself; the unscaled image is kept here for a change of the alpha. Pixels
// travel through a shared memory segment (MIT-SHM) when the server offers it, otherwise in
// the request stream. Each show is one round trip, which also reports the server's errors.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform::x11 {

// Writes height rows of width premultiplied pixels (blue, green, red, alpha bytes) with the
// given distance between rows.
using ImageFill = std::function<void(std::uint8_t* rows, std::size_t stride)>;

// Shows the image that fill writes at the whole-window alpha: every byte of it multiplied by
// alpha / 255 (255: as it is). False when the window is not an X window of this process or
// the server refused the image.
bool ShowWindowImage(HWND window, int width, int height, std::uint8_t alpha, const ImageFill& fill);

// Shows the window's last image again at another alpha. False when the window has no image
// kept (none was shown, it was hidden since, or the last show failed), when width and height
// are given (not 0) and the kept image has another size, or when the server refused.
bool ShowWindowImageAlpha(HWND window, std::uint8_t alpha, int width = 0, int height = 0);

// An exposure of the window (from its thread's event pump): the parts that the server does not
// repaint by itself are composited again.
void RepaintWindowImage(HWND window);

// Lets go of what the window kept for its next image (its pixmaps, pictures, GC, shared
// segment or buffers) while it is hidden; the server keeps showing the last image as the
// window's background, and the next image makes them afresh.
void ReleaseWindowImage(HWND window);

// For tests and benchmarks: whether shared memory and RENDER may be used (they are by
// default), and whether the last image went through them.
PLATFORM_API void AllowSharedMemoryImages(bool allow);
PLATFORM_API bool LastImageUsedSharedMemory();
PLATFORM_API void AllowRenderImages(bool allow);
PLATFORM_API bool LastImageUsedRender();

}  // namespace platform::x11
