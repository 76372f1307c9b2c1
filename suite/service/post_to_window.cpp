#include "suite/service/post_to_window.h"

#include <cstdio>

#include "platform/debug_output.h"

namespace vemoservice {

// The window system is not there yet: the event is only written to the debugger output.
bool PostToWindow(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                  platform::LPARAM lparam) {
  char line[96];
  std::snprintf(line, sizeof line,
                "VEMOSERVICE: no window system to post %u (%u, 0x%08X) to 0x%08X",
                static_cast<unsigned>(message), static_cast<unsigned>(wparam),
                static_cast<unsigned>(lparam), static_cast<unsigned>(window));
  platform::OutputDebugStringA(line);
  return false;
}

}  // namespace vemoservice
