#pragma once
// For the other parts of the platform layer: data kept with a window (the layered window
// update keeps the last image it pushed, for instance), released when the window is destroyed
// or its thread ends. Works with both window systems; in the headless one it is how drawing
// code records what would have reached the screen.
#include <memory>
#include <string_view>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform::winsys {

// False when the window does not exist (or the window system in use is not the Linux one).
PLATFORM_API bool SetWindowAttachment(HWND window, std::string_view key,
                                      std::shared_ptr<void> data);
PLATFORM_API std::shared_ptr<void> GetWindowAttachment(HWND window, std::string_view key);

// True for a window of the headless window system (nothing of it reaches a screen).
PLATFORM_API bool IsHeadlessWindow(HWND window);

}  // namespace platform::winsys
