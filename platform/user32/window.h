#pragma once
// Windows and window messages, in the shape of the Windows user interface functions.
//
// A window belongs to the thread that created it; that thread's message queue receives what is
// posted to the window, and only that thread runs the window's handler. The queue of a thread
// is made on its first use of these functions.
//
// Handlers: a window is created with a WindowHandler, the object form of a window procedure
// (on Windows the handler pointer rides in the window's extra data and one static procedure
// forwards to it). The handler must outlive the window. Messages a handler does not treat go
// to DefWindowProcW.
//
// Messages:
// - PostMessageW queues a message for the window's thread, from any thread or process.
// - SendMessageW calls the handler and returns its result. On the window's own thread it is a
//   plain call. To a window of another thread or process the sender waits for the answer, and
//   while it waits it serves the messages that other threads and processes send to its own
//   thread (never the posted ones), so two threads or programs that send to each other do not
//   deadlock. A send to a thread that ends, or to a window that goes away, answers 0.
// - GetMessageW / PeekMessageW first serve the messages sent to the thread, then return, in
//   this order: posted messages, the quit request (WM_QUIT), WM_PAINT for a visible window with
//   an invalid area, WM_TIMER for a timer that is due.
// - Timers count the platform clock's ticks (GetTickCount), so a test with a fake clock
//   decides when they are due. A due timer yields one WM_TIMER however many periods passed.
//
// 32-bit parameters: wParam and lParam are 32 bits wide, as in the 32-bit Windows process the
// system was written for; messages that would carry a pointer do not exist here (WM_CREATE
// carries lParam 0).
//
// The window system behind these functions is a replaceable service (window_system.h): X11
// with real windows, or a headless one kept in memory.
#include <string>

#include "platform/core/api.h"
#include "platform/core/types.h"
#include "platform/user32/window_constants.h"

namespace platform {

struct MSG {
  HWND hwnd{};
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // tick count when the message was queued
  POINT pt{};
};

class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

// Creates a window. class_name needs no registration: it is the name that FindWindowW and other
// programs see (on X11 the WM_CLASS), caption the title (WM_NAME). parent HWND_MESSAGE makes a
// message-only window (never shown, not found by FindWindowW); any other parent is kept as the
// owner and the window is still a top-level window. WS_VISIBLE in style shows it at once.
// The handler receives WM_CREATE before the function returns; -1 from it fails the creation.
// Returns the window, or no window on failure.
PLATFORM_API HWND CreateWindowExW(DWORD ex_style, const wchar_t* class_name, const wchar_t* caption,
                                  DWORD style, int x, int y, int width, int height, HWND parent,
                                  WindowHandler* handler);
// Destroys a window of the calling thread: WM_DESTROY, then WM_NCDESTROY, then it is gone with
// its timers. False for a window of another thread or no window.
PLATFORM_API BOOL DestroyWindow(HWND window);
PLATFORM_API BOOL IsWindow(HWND window);
// WM_CLOSE destroys the window, WM_PAINT validates it; every other message answers 0.
PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Showing, position and size. Windows have no frame of their own here: the client area is
// the whole window. ShowWindow returns whether the window was visible before.
PLATFORM_API BOOL ShowWindow(HWND window, int command);
PLATFORM_API BOOL IsWindowVisible(HWND window);
PLATFORM_API BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height,
                               UINT flags);
PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL GetWindowRect(HWND window, RECT* rect);
PLATFORM_API BOOL GetClientRect(HWND window, RECT* rect);

// Styles (GWL_STYLE, GWL_EXSTYLE), the id (GWL_ID) and the user value (GWLP_USERDATA). The
// WS_VISIBLE bit follows ShowWindow; SetWindowLongW does not change it. SetWindowLongW returns
// the previous value (0 on failure, as on Windows).
PLATFORM_API LONG GetWindowLongW(HWND window, int index);
PLATFORM_API LONG SetWindowLongW(HWND window, int index, LONG value);

PLATFORM_API BOOL SetWindowTextW(HWND window, const wchar_t* text);
PLATFORM_API std::wstring GetWindowTextW(HWND window);
PLATFORM_API std::wstring GetClassNameW(HWND window);

// Finds a top-level window by class name and caption (either may be null to match any),
// without case; hidden windows count, message-only windows do not. On X11 the windows of other
// programs on the same display are searched too.
PLATFORM_API HWND FindWindowW(const wchar_t* class_name, const wchar_t* caption);

// The thread that owns a window (and, when pid is given, the process: this one's id for a
// window of this process, 0 when unknown). 0 for no window.
PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id);

// Painting. A null rectangle means the whole window. RedrawWindow honours RDW_INVALIDATE,
// RDW_VALIDATE and RDW_UPDATENOW; the erase, frame and children flags have nothing to act on.
PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND window, const RECT* rect);
PLATFORM_API BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
PLATFORM_API BOOL UpdateWindow(HWND window);
PLATFORM_API BOOL RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags);

// The primary monitor (SM_CXSCREEN, SM_CYSCREEN); 0 for other indexes.
PLATFORM_API int GetSystemMetrics(int index);

// Messages.
PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
PLATFORM_API BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
PLATFORM_API void PostQuitMessage(int exit_code);
// Filters: window null for every message of the thread; first and last 0 for every number.
// GetMessageW returns 0 for WM_QUIT (its wParam is the exit code), otherwise non-zero.
PLATFORM_API BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last);
PLATFORM_API BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
// Waits until the calling thread has a message to take (posted or sent, the quit request, a
// window to paint, a due timer, or an event of the window system that may become one) or the
// time given passes on the tick count (0xFFFFFFFF: no limit). The form of Windows' call
// without objects: count 0, no handles, wake mask QS_ALLINPUT and the flag MWMO_INPUTAVAILABLE
// (a message already waiting counts). Messages sent by other threads are served meanwhile;
// the others stay in the queue. WAIT_OBJECT_0 + count when a message is there, WAIT_TIMEOUT
// when the time passed, WAIT_FAILED for objects, which are not offered here.
PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const void* const* handles,
                                               DWORD milliseconds, DWORD wake_mask, DWORD flags);
// Keyboard messages are not translated into characters here: always false.
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
// Calls the handler of the message's window, which must belong to the calling thread.
PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);

// Timers: WM_TIMER with wParam = id to the window every elapse milliseconds (at least
// USER_TIMER_MINIMUM). Setting an existing id restarts it. With no window the timer belongs to
// the thread, gets a fresh id and its WM_TIMER has no window. Returns the id, 0 on failure.
PLATFORM_API UINT SetTimer(HWND window, UINT id, UINT elapse);
PLATFORM_API BOOL KillTimer(HWND window, UINT id);

// The thread ids that PostThreadMessageW and GetWindowThreadProcessId use.
PLATFORM_API DWORD GetCurrentThreadId();
PLATFORM_API DWORD GetCurrentProcessId();

}  // namespace platform

// The message filter of Windows (which messages lower-integrity processes may send) has no
// counterpart here: it accepts every request and does nothing. Programs look it up by name in
// user32.dll (GetModuleHandleW + GetProcAddress), so it is a C export of the platform library.
namespace platform {
// The type to call it through, looked up by name.
using ChangeWindowMessageFilterFunction = BOOL(PLATFORM_WINAPI*)(UINT message, DWORD flag);
}  // namespace platform
#if !defined(_WIN32)  // Windows has its own, in user32.dll
SKYRAMP_EXPORT platform::BOOL ChangeWindowMessageFilter(platform::UINT message,
                                                        platform::DWORD flag);
#endif
