#pragma once
// The window properties through which other programs see a window: class (WM_CLASS), caption
// (WM_NAME and _NET_WM_NAME), the protocol marker, and the hints that carry the window styles
// to the window manager.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/types.h"
#include "platform/user32/x11/x11_protocol.h"

namespace platform::x11 {

void SetClass(Display* display, Window window, std::wstring_view class_name);
void SetCaption(Display* display, Window window, const Atoms& atoms, std::wstring_view caption);
void SetMarker(Display* display, Window window, const Atoms& atoms);
// Null when the window has no such property (or no longer exists).
std::optional<std::wstring> ReadClass(Display* display, Window window);
std::optional<std::wstring> ReadCaption(Display* display, Window window, const Atoms& atoms);
bool HasMarker(Display* display, Window window, const Atoms& atoms);

// A popup without a caption is not managed (override-redirect), as menus and tooltips on X11:
// no frame, no focus, no task bar entry, stacked by the program itself.
bool IsUnmanaged(DWORD style);

// Carries the styles to the window: override-redirect, input focus hint, window type (a dialog
// for DS_MODALFRAME), state
// (above others, skip the task bar), decorations, and an empty input shape for a layered
// window that lets the mouse through (WS_EX_LAYERED with WS_EX_TRANSPARENT). The window
// manager reads the state hints when the window is mapped next.
void ApplyStyleProperties(Display* display, Window window, const Atoms& atoms, DWORD style,
                          DWORD ex_style);

// Tells a window manager the position and size the program chose (a dialog's size is fixed).
void SetPlacementHints(Display* display, Window window, const RECT& rect, DWORD style);

}  // namespace platform::x11
