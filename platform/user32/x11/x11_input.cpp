/*
 * Turns X key and pointer events into lists of window messages. KeyMessages first calls
 * Synchronise, which compares the event's modifier mask with the ModifierState the caller keeps
 * for the connection. It adds a key message for each of Shift, Ctrl and Alt that changed. It then
 * maps the key's unshifted keysym through VirtualKey and adds the key's own message; Add picks the
 * system or plain message and KeyParameter builds its lParam. PointerMessages handles the left
 * button, motion and leaving, and keeps no state.
 */
#include "platform/user32/x11/x11_input.h"

#include <X11/keysym.h>

#include <cctype>

namespace platform::x11 {
namespace {

struct KeyCode {
  KeySym symbol;
  UINT vk;
};

// Both Tab keysyms give VK_TAB, since Shift+Tab may arrive as XK_ISO_Left_Tab; the keypad's Enter
// acts as Return, and the left and right modifier keys share one code.
constexpr KeyCode kKeys[] = {
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_F4, VK_F4},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
};

UINT VirtualKey(KeySym symbol) {
  for (const KeyCode& key : kKeys) {
    if (key.symbol == symbol) {
      return key.vk;
    }
  }
  // Letters and digits have their upper-case ASCII code.
  if (symbol >= XK_a && symbol <= XK_z) {
    // XK_a is 0x61, so it yields 0x61 - 0x61 + 'A' = 0x41, the same code as XK_A.
    return static_cast<UINT>(symbol - XK_a + 'A');
  }
  // The keysyms of upper-case letters and digits equal their ASCII codes, which are also their
  // virtual key codes.
  if ((symbol >= XK_A && symbol <= XK_Z) || (symbol >= XK_0 && symbol <= XK_9)) {
    return static_cast<UINT>(symbol);
  }
  // With 0, KeyMessages sends nothing for the key itself, only any modifier changes.
  return 0;
}

HWND Target(Window window) {
  // Keeps the low 32 bits of the X window identifier as the handle.
  return HWND{static_cast<std::uint32_t>(window)};
}

LPARAM Position(int x, int y) {
  // x goes in the low word and y in the high word, each cut to 16 bits: x = -3, y = 20 gives
  // 0x0014FFFD, so a negative position survives as a two's complement word.
  return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                             static_cast<std::uint32_t>(x & 0xFFFF));
}

// lParam of a key message: repeat count 1, the context code (Alt held) in bit 29, the previous
// state in bit 30 and the transition in bit 31 (both set for a release).
LPARAM KeyParameter(bool press, bool alt) {
  std::uint32_t value = 1;
  if (alt) {
    value |= 1u << 29;
  }
  if (!press) {
    value |= (1u << 30) | (1u << 31);
  }
  return static_cast<LPARAM>(value);
}

// Keys pressed while Alt is held, and Alt itself, are system keys.
void Add(std::vector<MSG>& out, HWND window, UINT vk, bool press, const ModifierState& modifiers,
         DWORD time) {
  // An Alt release is still a system key through vk, even though KeyMessages has cleared
  // modifiers.alt by then; that cleared flag also leaves bit 29 off in its lParam.
  const bool system = vk == VK_MENU || modifiers.alt;
  const UINT message =
      press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  out.push_back(MSG{window, message, vk, KeyParameter(press, modifiers.alt), time, {}});
}

// Brings the modifiers the connection told of in line with what the event shows held.
void Synchronise(std::vector<MSG>& out, HWND window, unsigned state, ModifierState& modifiers,
                 DWORD time) {
  struct Modifier {
    bool ModifierState::*held;
    unsigned mask;
    UINT vk;
  };
  // Pointers to members let one loop update and report each modifier; Alt is read from Mod1.
  constexpr Modifier kModifiers[] = {{&ModifierState::shift, ShiftMask, VK_SHIFT},
                                     {&ModifierState::control, ControlMask, VK_CONTROL},
                                     {&ModifierState::alt, Mod1Mask, VK_MENU}};
  for (const Modifier& modifier : kModifiers) {
    const bool held = (state & modifier.mask) != 0;
    if (modifiers.*modifier.held != held) {
      // The flag changes before Add, so a synthesised Alt press already counts as a system key
      // with bit 29 set.
      modifiers.*modifier.held = held;
      Add(out, window, modifier.vk, held, modifiers, time);
    }
  }
}

}  // namespace

std::vector<MSG> KeyMessages(const XKeyEvent& event, ModifierState& modifiers, DWORD time) {
  std::vector<MSG> out;
  const HWND window = Target(event.window);
  // Changes seen only through the state mask, such as a Shift released while another window had
  // the focus, are sent before the key so the window sees them first.
  Synchronise(out, window, event.state, modifiers, time);
  // Index 0 is the keysym without Shift, so Shift+a still maps to 'A'; XLookupKeysym takes a
  // non-const pointer, hence the cast.
  const UINT vk = VirtualKey(XLookupKeysym(const_cast<XKeyEvent*>(&event), 0));
  if (vk == 0) {
    return out;
  }
  const bool press = event.type == KeyPress;
  // A modifier's own event shows the state before it; the message tells the change.
  if (vk == VK_SHIFT) {
    // Pressing Shift: the state lacks ShiftMask, Synchronise sends nothing, and this sets shift
    // before WM_KEYDOWN; releasing it mirrors this with WM_KEYUP.
    modifiers.shift = press;
  } else if (vk == VK_CONTROL) {
    modifiers.control = press;
  } else if (vk == VK_MENU) {
    modifiers.alt = press;
  }
  Add(out, window, vk, press, modifiers, time);
  return out;
}

std::vector<MSG> PointerMessages(const XEvent& event, DWORD time) {
  std::vector<MSG> out;
  switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
      // Any other button, the wheel included, gives no message.
      if (event.xbutton.button == Button1) {
        const bool press = event.type == ButtonPress;
        // wParam carries MK_LBUTTON only on the press, as the button is up after a release.
        out.push_back(MSG{Target(event.xbutton.window),
                          press ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                          press ? MK_LBUTTON : 0,
                          Position(event.xbutton.x, event.xbutton.y),
                          time,
                          {}});
      }
      break;
    case MotionNotify:
      // wParam reports the left button from the state held during the motion.
      out.push_back(MSG{Target(event.xmotion.window),
                        WM_MOUSEMOVE,
                        (event.xmotion.state & Button1Mask) ? MK_LBUTTON : 0,
                        Position(event.xmotion.x, event.xmotion.y),
                        time,
                        {}});
      break;
    case LeaveNotify:
      // WM_MOUSELEAVE carries no position.
      out.push_back(MSG{Target(event.xcrossing.window), WM_MOUSELEAVE, 0, 0, time, {}});
      break;
    default:
      break;
  }
  return out;
}

}  // namespace platform::x11
