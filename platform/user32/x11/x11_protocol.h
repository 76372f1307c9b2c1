#pragma once
// How window messages travel between programs on one X display.
//
//   posted message  ClientMessage of type _SKYRAMP_POSTED_MESSAGE to the window, format 32:
//                   [message, wParam, lParam, 0, 0]
//   sent message    _SKYRAMP_SENT_MESSAGE: [message, wParam, lParam, serial, reply window]
//   reply           _SKYRAMP_MESSAGE_REPLY to the sender's reply window: [serial, result, 0, 0, 0]
//
// Every value is a 32-bit number on the wire. Windows that take part carry the property
// _SKYRAMP_MESSAGES (CARDINAL, the protocol version); messages go only to such windows, so a
// sender never waits for a window that does not speak the protocol. A sender watches the
// target for DestroyNotify, so a program that ends while a message is on its way answers 0.
#include <X11/Xlib.h>

#include <cstdint>

namespace platform::x11 {

inline constexpr long kProtocolVersion = 1;

struct Atoms {
  Atom posted;
  Atom sent;
  Atom reply;
  Atom marker;
  Atom wm_protocols;
  Atom wm_delete_window;
  Atom utf8_string;
  Atom net_wm_name;
  Atom net_wm_pid;
  Atom net_wm_window_type;
  Atom window_type_normal;
  Atom window_type_utility;
  Atom window_type_dialog;
  Atom net_wm_state;
  Atom state_above;
  Atom state_skip_taskbar;
  Atom state_skip_pager;
  Atom motif_wm_hints;
};

// One round trip for all of them.
Atoms InternAtoms(Display* display);

inline long ToWire(std::uint32_t value) {
  return static_cast<long>(value);
}
inline std::uint32_t FromWire(long value) {
  return static_cast<std::uint32_t>(value);
}

}  // namespace platform::x11
