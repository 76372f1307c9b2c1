#pragma once
// The window system behind the functions of window.h, as a replaceable service.
//
// Three implementations exist on Linux:
// - X11: real top-level windows on the display. A window's handle is its X window id, so other
//   programs can name it; they find it by WM_CLASS (the class name) and WM_NAME (the caption).
//   Messages to a window of another program travel as X ClientMessage events; a sent message
//   is answered by a reply event.
// - Wayland: a layered window (the overlay) is a layer-shell surface on the compositor's overlay
//   layer; the other windows and the messages between programs are those of X11 (XWayland)
//   when an X display opens, of the headless system otherwise.
// - Headless: windows, styles, positions, visibility and messages kept in memory, for tests and
//   for runs without an X display. By default other programs of the user reach its windows
//   over the window bus, UNIX sockets in the runtime folder's "windows"
//   (headless/linux/window_bus.h); the headless system of tests, and the one that
//   SKYRAMP_WINDOW_SYSTEM=headless forces, keep to this process's windows.
// The default is chosen on first use: Wayland when WAYLAND_DISPLAY names a compositor that
// offers the layer shell (zwlr_layer_shell_v1); else X11 when DISPLAY is set and the display
// opens; else headless with the window bus. A compositor without the layer shell and no X display
// leaves the levels to the notifications (ShowsOverlays is false). One debugger line tells the
// choice when a Wayland compositor is involved. The environment variable SKYRAMP_WINDOW_SYSTEM set
// to "headless" forces the headless one, "x11" insists on X11 (falling back to headless, with a
// debug line, when the display does not open), "wayland" insists on Wayland (falling back as
// without it, with a debug line). SKYRAMP_HEADLESS_SCREEN ("1920x1080") sets the headless
// primary monitor's size.
//
// Tests install a fresh headless system of their own (platform/testing/headless_window_system.h).
//
// When a thread's connection to the X server is lost (the server went away, or closed this
// client), or the Wayland compositor goes away, the thread's session ends as the user's
// session does: its windows are gone from the screen, the windows registered for the end of
// the session get WM_ENDSESSION (see system_events.h), and the thread's message loop gets
// WM_QUIT with kDisplayLostExitCode.
// Until the loop ends, the system runs on without the display: the thread's windows, messages
// and timers stay in memory.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/api.h"
#include "platform/user32/window.h"

namespace platform {

// The exit code of the quit request that ends a message loop whose display was lost.
inline constexpr int kDisplayLostExitCode = 1;

struct WindowCreation {
  DWORD ex_style = 0;
  std::wstring class_name;
  std::wstring caption;
  DWORD style = 0;
  RECT rect{};
  HWND parent{};
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // "wayland", "x11" or "headless".
  virtual std::string_view Kind() const = 0;
  // False when no overlay can be shown (a Wayland compositor without the layer shell and no X
  // display): the program shows its levels as notifications instead.
  virtual bool ShowsOverlays() const { return true; }

  virtual HWND Create(const WindowCreation& creation, WindowHandler* handler) = 0;
  virtual bool Destroy(HWND window) = 0;
  virtual bool IsWindow(HWND window) = 0;
  virtual LRESULT DefaultProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;

  virtual bool Show(HWND window, int command) = 0;
  virtual bool IsVisible(HWND window) = 0;
  virtual bool SetPos(HWND window, HWND insert_after, int x, int y, int width, int height,
                      UINT flags) = 0;
  virtual bool GetRect(HWND window, RECT* rect) = 0;
  virtual LONG GetLong(HWND window, int index) = 0;
  virtual LONG SetLong(HWND window, int index, LONG value) = 0;
  virtual bool SetText(HWND window, std::wstring_view text) = 0;
  virtual std::wstring GetText(HWND window) = 0;
  virtual std::wstring GetClass(HWND window) = 0;
  virtual HWND Find(const wchar_t* class_name, const wchar_t* caption) = 0;
  virtual DWORD OwnerThread(HWND window, DWORD* process_id) = 0;

  virtual bool Invalidate(HWND window, const RECT* rect) = 0;
  virtual bool Validate(HWND window, const RECT* rect) = 0;
  virtual bool GetUpdateRect(HWND window, RECT* rect) = 0;
  virtual bool UpdateNow(HWND window) = 0;

  virtual SIZE PrimaryMonitorSize() = 0;

  virtual bool Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual bool PostThread(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual void PostQuit(int exit_code) = 0;
  virtual BOOL Get(MSG* msg, HWND window, UINT first, UINT last) = 0;
  virtual bool Peek(MSG* msg, HWND window, UINT first, UINT last, UINT remove) = 0;
  // True when a message is there for the calling thread, false when milliseconds passed
  // first (0xFFFFFFFF: no limit); the message stays (MsgWaitForMultipleObjectsEx).
  virtual bool WaitMessage(DWORD milliseconds) = 0;
  // The primary monitor's vertical refresh rate in Hz; 0 when the window system does not say.
  virtual int RefreshRate() { return 0; }
  virtual LRESULT Dispatch(const MSG& msg) = 0;
  virtual UINT SetTimer(HWND window, UINT id, UINT elapse) = 0;
  virtual bool KillTimer(HWND window, UINT id) = 0;

  // Whether the calling thread's connection to the display was lost (see above): its
  // windows are gone from the screen, and a message box falls back to standard error.
  virtual bool ThreadDisplayLost() { return false; }
};

PLATFORM_API WindowSystem& CurrentWindowSystem();
PLATFORM_API WindowSystem* ReplaceService(WindowSystem* next);

// A headless window system with its own windows and queues; screen is the primary monitor.
PLATFORM_API std::unique_ptr<WindowSystem> MakeHeadlessWindowSystem(SIZE screen = {1920, 1080});
// An X11 window system on the named display (null: $DISPLAY); null when it does not open.
PLATFORM_API std::unique_ptr<WindowSystem> MakeX11WindowSystem(const char* display_name);
// The headless window system whose windows other programs of the user reach over the window
// bus in folder (null: the runtime folder's "windows"); null when the folder cannot be used.
// Linux only.
PLATFORM_API std::unique_ptr<WindowSystem> MakeWindowBusWindowSystem(const char* folder);
// A Wayland window system on the named display (null: $WAYLAND_DISPLAY), over a headless one;
// null when no compositor with the layer shell answers there. Linux only.
PLATFORM_API std::unique_ptr<WindowSystem> MakeWaylandWindowSystem(const char* display_name);

}  // namespace platform
