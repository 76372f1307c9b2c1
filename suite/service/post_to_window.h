#pragma once
// How the client library hands a service event to the program's window: PostMessageW, from
// the library's own thread (the window system takes posts from any thread).
#include "platform/core/types.h"

namespace vemoservice {

bool PostToWindow(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                  platform::LPARAM lparam);

}  // namespace vemoservice
