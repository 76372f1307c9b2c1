/*
 * Posts a service event to a window with PostMessageW and returns true when the post was accepted.
 */
#include "suite/service/post_to_window.h"

#include "platform/user32/window.h"

namespace vemoservice {

bool PostToWindow(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                  platform::LPARAM lparam) {
  return platform::PostMessageW(window, message, wparam, lparam) != 0;
}

}  // namespace vemoservice
