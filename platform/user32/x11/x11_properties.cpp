/*
 * Writes and reads the properties through which X windows carry their class, caption and the
 * program's marker, and the look a window style asks of the window manager. InternAtoms resolves
 * every atom name in one request into the Atoms that the other functions take, so it runs first on
 * a connection. SetCaption and ReadCaption convert between wide strings and WM_NAME's Latin-1 or
 * UTF-8 bytes. ApplyStyleProperties turns style bits into override-redirect, WM hints, EWMH window
 * type and state, Motif hints and an input shape; SetPlacementHints gives position and size.
 */
#include "platform/user32/x11/x11_properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/core/text.h"
#include "platform/user32/window_constants.h"

namespace platform::x11 {
namespace {

bool IsLatin1(std::wstring_view text) {
  // Empty text counts as Latin-1; the c >= 0 test matters where wchar_t is signed.
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c <= 0xFF; });
}

std::string ToLatin1(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) {
    // Callers check IsLatin1 first; the cast keeps the low byte of each character.
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  }
  return bytes;
}

std::wstring FromLatin1(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // Each byte goes through unsigned char so that 0xE9 becomes U+00E9 and not a negative wchar_t.
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return text;
}

void SetText(Display* display, Window window, Atom property, Atom type, const std::string& bytes) {
  // With format 8 the item count is the byte count; the old value is replaced.
  XChangeProperty(display, window, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
}

// A property of 8-bit items: its type and bytes, or null.
std::optional<std::pair<Atom, std::string>> ReadBytes(Display* display, Window window,
                                                      Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so at most 16384 bytes are read and the rest of a
  // longer value is dropped; any type is accepted and reported to the caller.
  const int status = XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType,
                                        &type, &format, &count, &after, &data);
  std::optional<std::pair<Atom, std::string>> result;
  // A missing property comes back as type None; values made of 16 or 32-bit items are refused.
  if (status == Success && type != None && format == 8 && data) {
    result.emplace(type, std::string(reinterpret_cast<const char*>(data), count));
  }
  // Freed whether or not the value was kept.
  if (data) {
    XFree(data);
  }
  return result;
}

void SetAtoms(Display* display, Window window, Atom property, const std::vector<Atom>& values) {
  // Xlib takes format-32 data as an array of long, which is wider than 32 bits on 64-bit systems,
  // so the atoms are copied into longs; an empty list writes an empty property.
  std::vector<long> longs(values.begin(), values.end());
  XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(longs.data()),
                  static_cast<int>(longs.size()));
}

bool HasShape(Display* display) {
  int event_base = 0;
  int error_base = 0;
  // Only whether the extension exists matters; its event and error bases go unused.
  return XShapeQueryExtension(display, &event_base, &error_base);
}

}  // namespace

Atoms InternAtoms(Display* display) {
  const char* names[] = {"_SKYRAMP_POSTED_MESSAGE",
                         "_SKYRAMP_SENT_MESSAGE",
                         "_SKYRAMP_MESSAGE_REPLY",
                         "_SKYRAMP_MESSAGES",
                         "WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "UTF8_STRING",
                         "_NET_WM_NAME",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_WINDOW_TYPE_UTILITY",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_ABOVE",
                         "_NET_WM_STATE_SKIP_TASKBAR",
                         "_NET_WM_STATE_SKIP_PAGER",
                         "_MOTIF_WM_HINTS"};
  constexpr int kCount = static_cast<int>(sizeof names / sizeof names[0]);
  // This catches a name added without a field or the other way round, but not a change of order:
  // names and fields must line up index by index.
  static_assert(sizeof(Atoms) == kCount * sizeof(Atom));
  Atom values[kCount] = {};
  // One round trip for every name; False makes the server create atoms that do not exist yet.
  XInternAtoms(display, const_cast<char**>(names), kCount, False, values);
  Atoms atoms;
  Atom* fields[] = {&atoms.posted,
                    &atoms.sent,
                    &atoms.reply,
                    &atoms.marker,
                    &atoms.wm_protocols,
                    &atoms.wm_delete_window,
                    &atoms.utf8_string,
                    &atoms.net_wm_name,
                    &atoms.net_wm_pid,
                    &atoms.net_wm_window_type,
                    &atoms.window_type_normal,
                    &atoms.window_type_utility,
                    &atoms.window_type_dialog,
                    &atoms.net_wm_state,
                    &atoms.state_above,
                    &atoms.state_skip_taskbar,
                    &atoms.state_skip_pager,
                    &atoms.motif_wm_hints};
  for (int i = 0; i < kCount; ++i) {
    *fields[i] = values[i];
  }
  return atoms;
}

void SetClass(Display* display, Window window, std::wstring_view class_name) {
  std::string name = WideToUtf8(class_name);
  XClassHint hint;
  // Both hint strings are the same UTF-8 name; XClassHint holds non-const pointers, which
  // name.data() gives.
  hint.res_name = name.data();
  hint.res_class = name.data();
  XSetClassHint(display, window, &hint);
}

void SetCaption(Display* display, Window window, const Atoms& atoms, std::wstring_view caption) {
  // WM_NAME is Latin-1 (STRING) where it can be, as the ICCCM asks; _NET_WM_NAME is UTF-8.
  if (IsLatin1(caption)) {
    SetText(display, window, XA_WM_NAME, XA_STRING, ToLatin1(caption));
  } else {
    SetText(display, window, XA_WM_NAME, atoms.utf8_string, WideToUtf8(caption));
  }
  // _NET_WM_NAME is written in UTF-8 in both cases.
  SetText(display, window, atoms.net_wm_name, atoms.utf8_string, WideToUtf8(caption));
}

void SetMarker(Display* display, Window window, const Atoms& atoms) {
  // The value is the protocol version; HasMarker checks only that it is there with the right type,
  // format and count.
  const long values[] = {kProtocolVersion};
  XChangeProperty(display, window, atoms.marker, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values), 1);
  const long pid[] = {static_cast<long>(getpid())};
  XChangeProperty(display, window, atoms.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pid), 1);
  Atom protocols[] = {atoms.wm_delete_window};
  // With WM_DELETE_WINDOW listed, the window manager asks the client to close the window through a
  // WM_PROTOCOLS message rather than cutting its connection.
  XSetWMProtocols(display, window, protocols, 1);
}

std::optional<std::wstring> ReadClass(Display* display, Window window) {
  XClassHint hint{nullptr, nullptr};
  if (!XGetClassHint(display, window, &hint)) {
    return std::nullopt;
  }
  std::optional<std::wstring> result;
  // Only the class part is returned; the instance name is freed unread.
  if (hint.res_class) {
    result = Utf8ToWide(hint.res_class);
  }
  if (hint.res_name) {
    XFree(hint.res_name);
  }
  if (hint.res_class) {
    XFree(hint.res_class);
  }
  return result;
}

std::optional<std::wstring> ReadCaption(Display* display, Window window, const Atoms& atoms) {
  const auto name = ReadBytes(display, window, XA_WM_NAME);
  if (!name) {
    return std::nullopt;
  }
  // Any type other than UTF8_STRING is decoded as Latin-1; _NET_WM_NAME is not read here.
  return name->first == atoms.utf8_string ? Utf8ToWide(name->second) : FromLatin1(name->second);
}

bool HasMarker(Display* display, Window window, const Atoms& atoms) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Asks for one CARDINAL item; a property of another type comes back with its real type and no
  // data, so the type test rejects it.
  const int status = XGetWindowProperty(display, window, atoms.marker, 0, 1, False, XA_CARDINAL,
                                        &type, &format, &count, &after, &data);
  // The value itself is not compared with kProtocolVersion.
  const bool marked = status == Success && type == XA_CARDINAL && format == 32 && count == 1;
  if (data) {
    XFree(data);
  }
  return marked;
}

bool IsUnmanaged(DWORD style) {
  // WS_CAPTION has two bits and both must be set for a popup to be framed; a popup with only
  // WS_BORDER is unmanaged.
  return (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
}

void ApplyStyleProperties(Display* display, Window window, const Atoms& atoms, DWORD style,
                          DWORD ex_style) {
  XSetWindowAttributes attributes{};
  // The window manager neither frames nor places an override-redirect window.
  attributes.override_redirect = IsUnmanaged(style) ? True : False;
  XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);

  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  // Input False asks the window manager not to give the window the keyboard focus.
  hints.input = (ex_style & WS_EX_NOACTIVATE) ? False : True;
  hints.initial_state = NormalState;
  XSetWMHints(display, window, &hints);

  const bool dialog = (style & DS_MODALFRAME) != 0;
  // A tool window is a utility window even when it also has a modal frame.
  SetAtoms(display, window, atoms.net_wm_window_type,
           {(ex_style & WS_EX_TOOLWINDOW) ? atoms.window_type_utility
            : dialog                      ? atoms.window_type_dialog
                                          : atoms.window_type_normal});
  std::vector<Atom> state;
  if (ex_style & WS_EX_TOPMOST) {
    state.push_back(atoms.state_above);
  }
  if ((ex_style & WS_EX_TOOLWINDOW) && !(ex_style & WS_EX_APPWINDOW)) {
    state.push_back(atoms.state_skip_taskbar);
    state.push_back(atoms.state_skip_pager);
  }
  // Written even when empty, so a style change clears earlier state atoms.
  SetAtoms(display, window, atoms.net_wm_state, state);

  // _MOTIF_WM_HINTS: flags (1: functions given, 2: decorations given), functions,
  // decorations, input mode, status. A dialog's frame has a caption and, with a system menu, a
  // close box; it can be moved and closed, not resized, minimised or maximised.
  const bool close_box = (style & WS_SYSMENU) != 0;
  // With WS_SYSMENU this is {3, 36, 26, 0, 0}: move and close functions, border, title and menu
  // decorations; without it {3, 4, 10, 0, 0}.
  const long dialog_motif[5] = {1 | 2, 4 | (close_box ? 32 : 0), 2 | 8 | (close_box ? 16 : 0), 0,
                                0};
  // Only decorations are given: 1 asks for all of them when the style has a full caption, 0 for
  // none.
  const long plain_motif[5] = {2, 0, (style & WS_CAPTION) == WS_CAPTION ? 1 : 0, 0, 0};
  const long* motif = dialog ? dialog_motif : plain_motif;
  // The property's type is the _MOTIF_WM_HINTS atom itself.
  XChangeProperty(display, window, atoms.motif_wm_hints, atoms.motif_wm_hints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);

  if (HasShape(display)) {
    const bool click_through =
        (ex_style & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT);
    if (click_through) {
      // Zero rectangles make the input region empty, so pointer events reach whatever lies below
      // the window.
      XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
      // Mask None restores the default input region, undoing an earlier click-through.
      XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet);
    }
  }
}

void SetPlacementHints(Display* display, Window window, const RECT& rect, DWORD style) {
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = rect.left;
  hints.y = rect.top;
  // An empty or inverted rectangle still hints a size of 1.
  hints.width = std::max<LONG>(1, rect.right - rect.left);
  hints.height = std::max<LONG>(1, rect.bottom - rect.top);
  if (style & DS_MODALFRAME) {
    // A dialog keeps the size it was laid out for.
    hints.flags |= PMinSize | PMaxSize;
    // Equal minimum and maximum sizes ask the window manager not to resize the dialog.
    hints.min_width = hints.max_width = hints.width;
    hints.min_height = hints.max_height = hints.height;
  }
  XSetWMNormalHints(display, window, &hints);
}

}  // namespace platform::x11
