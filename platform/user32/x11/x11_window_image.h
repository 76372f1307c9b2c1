#pragma once
// Shows an image as the whole content of one of this process's X windows: the pixels become
// the window's background, so the server repaints them on exposure by itself. They travel
// through a shared memory segment (MIT-SHM) when the server offers it, otherwise in the
// request stream.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform::x11 {

// fill writes height rows of width premultiplied pixels (blue, green, red, alpha bytes) with
// the given distance between rows. False when the window is not an X window of this process
// or the server refused the image.
bool ShowWindowImage(HWND window, int width, int height,
                     const std::function<void(std::uint8_t* rows, std::size_t stride)>& fill);

// Lets go of what the window kept for its next image (its pixmap, GC, shared segment or
// buffer) while it is hidden; the server keeps showing the last image as the window's
// background, and the next image makes them afresh.
void ReleaseWindowImage(HWND window);

// For tests and benchmarks: whether shared memory may be used (it is by default), and whether
// the last image went through it.
PLATFORM_API void AllowSharedMemoryImages(bool allow);
PLATFORM_API bool LastImageUsedSharedMemory();

}  // namespace platform::x11
