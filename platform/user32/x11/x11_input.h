#pragma once
// The keyboard and the mouse of an X window as the window messages Windows sends for them:
// WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held) with virtual key codes,
// WM_LBUTTONDOWN / WM_LBUTTONUP / WM_MOUSEMOVE with the position in the window, WM_MOUSELEAVE.
// Shift, Ctrl and Alt reach the window as key messages of their own whenever an event shows
// them pressed or released, so a window tracks them in the order of its messages.
#include <X11/Xlib.h>

#include <vector>

#include "platform/user32/window.h"

namespace platform::x11 {

// The modifiers a connection has told its windows of.
struct ModifierState {
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// The messages of a key event (none for keys without a virtual key code).
std::vector<MSG> KeyMessages(const XKeyEvent& event, ModifierState& modifiers, DWORD time);
// The message of a pointer event: the left button, motion, leaving; none for other buttons.
std::vector<MSG> PointerMessages(const XEvent& event, DWORD time);

}  // namespace platform::x11
