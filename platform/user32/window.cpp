/*
 * Implements the platform's Windows-shaped window functions by passing each one to the installed
 * window system service that CurrentWindowSystem returns, so callers write the same code whichever
 * service runs. Most functions forward one to one. CreateWindowExW first turns its position and
 * size into a rectangle and fills a WindowCreation. GetClientRect, MoveWindow, RedrawWindow,
 * GetSystemMetrics and MsgWaitForMultipleObjectsEx are built from the service's smaller
 * operations. Outside Windows the file also exports ChangeWindowMessageFilter, which does nothing.
 */
#include "platform/user32/window.h"

#include <algorithm>
#include <cstdint>

#include "platform/user32/window_system.h"

namespace platform {
namespace {

// CreateWindowExW's position and size as a rectangle: CW_USEDEFAULT puts the window at the
// origin with a size of 640 x 480; negative sizes count as 0; nothing overflows.
RECT CreationRect(int x, int y, int width, int height) {
  // A default x ignores the given y as well. For example, (CW_USEDEFAULT, 50, CW_USEDEFAULT, 0)
  // gives {0,0,640,480}.
  if (x == CW_USEDEFAULT) {
    x = 0;
    y = 0;
  }
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  // Sums are taken in 64 bits before clamping. For example, x = INT32_MAX - 10 with width 100
  // gives right = INT32_MAX, and a width of -5 gives right = x.
  const auto clamp = [](std::int64_t value) {
    return static_cast<LONG>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
  };
  return {x, y, clamp(std::int64_t{x} + std::max(width, 0)),
          clamp(std::int64_t{y} + std::max(height, 0))};
}

}  // namespace

HWND CreateWindowExW(DWORD ex_style, const wchar_t* class_name, const wchar_t* caption, DWORD style,
                     int x, int y, int width, int height, HWND parent, WindowHandler* handler) {
  WindowCreation creation;
  creation.ex_style = ex_style;
  // Null names become empty strings; the Win32 service then uses its default class name for an
  // empty one.
  creation.class_name = class_name ? class_name : L"";
  creation.caption = caption ? caption : L"";
  creation.style = style;
  creation.rect = CreationRect(x, y, width, height);
  creation.parent = parent;
  return CurrentWindowSystem().Create(creation, handler);
}

BOOL DestroyWindow(HWND window) {
  return CurrentWindowSystem().Destroy(window);
}
BOOL IsWindow(HWND window) {
  return CurrentWindowSystem().IsWindow(window);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CurrentWindowSystem().DefaultProc(window, message, wparam, lparam);
}

BOOL ShowWindow(HWND window, int command) {
  return CurrentWindowSystem().Show(window, command);
}
BOOL IsWindowVisible(HWND window) {
  return CurrentWindowSystem().IsVisible(window);
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  return CurrentWindowSystem().SetPos(window, insert_after, x, y, width, height, flags);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // HWND_TOP has no effect because SWP_NOZORDER is always set. repaint false adds SWP_NOREDRAW.
  return CurrentWindowSystem().SetPos(window, HWND_TOP, x, y, width, height,
                                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  return CurrentWindowSystem().GetRect(window, rect);
}

// The client area is the whole window moved to the origin; for example, a window at
// {100,50,740,530} gives {0,0,640,480}. A null rect fails without a query.
BOOL GetClientRect(HWND window, RECT* rect) {
  RECT outer;
  if (!rect || !CurrentWindowSystem().GetRect(window, &outer)) {
    return 0;
  }
  *rect = {0, 0, outer.right - outer.left, outer.bottom - outer.top};
  return 1;
}

LONG GetWindowLongW(HWND window, int index) {
  return CurrentWindowSystem().GetLong(window, index);
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  return CurrentWindowSystem().SetLong(window, index, value);
}

BOOL SetWindowTextW(HWND window, const wchar_t* text) {
  // A null text clears the caption.
  return CurrentWindowSystem().SetText(window, text ? text : L"");
}

std::wstring GetWindowTextW(HWND window) {
  return CurrentWindowSystem().GetText(window);
}
std::wstring GetClassNameW(HWND window) {
  return CurrentWindowSystem().GetClass(window);
}

HWND FindWindowW(const wchar_t* class_name, const wchar_t* caption) {
  return CurrentWindowSystem().Find(class_name, caption);
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id) {
  return CurrentWindowSystem().OwnerThread(window, process_id);
}

// The erase flag is ignored; the Win32 service never asks for erasing.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  return CurrentWindowSystem().Invalidate(window, rect);
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  return CurrentWindowSystem().Validate(window, rect);
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  return CurrentWindowSystem().GetUpdateRect(window, rect);
}

BOOL UpdateWindow(HWND window) {
  return CurrentWindowSystem().UpdateNow(window);
}

// The region argument is ignored. RDW_INVALIDATE wins when both it and RDW_VALIDATE are set. The
// result is 1 whenever the window exists, even if the invalidate, validate or update steps fail.
BOOL RedrawWindow(HWND window, const RECT* update, HRGN, UINT flags) {
  WindowSystem& system = CurrentWindowSystem();
  if (!system.IsWindow(window)) {
    return 0;
  }
  if (flags & RDW_INVALIDATE) {
    system.Invalidate(window, update);
  } else if (flags & RDW_VALIDATE) {
    system.Validate(window, update);
  }
  if (flags & RDW_UPDATENOW) {
    system.UpdateNow(window);
  }
  return 1;
}

// The monitor size is queried on every call, even for an index that then answers 0.
int GetSystemMetrics(int index) {
  const SIZE screen = CurrentWindowSystem().PrimaryMonitorSize();
  switch (index) {
    case SM_CXSCREEN:
      return screen.cx;
    case SM_CYSCREEN:
      return screen.cy;
    default:
      return 0;
  }
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CurrentWindowSystem().Post(window, message, wparam, lparam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return CurrentWindowSystem().Send(window, message, wparam, lparam);
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  return CurrentWindowSystem().PostThread(thread_id, message, wparam, lparam);
}

void PostQuitMessage(int exit_code) {
  CurrentWindowSystem().PostQuit(exit_code);
}

BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last) {
  return CurrentWindowSystem().Get(msg, window, first, last);
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  return CurrentWindowSystem().Peek(msg, window, first, last, remove);
}

// The handles, wake mask and flags are ignored, and any non-zero count fails. With count 0,
// WAIT_OBJECT_0 is the same value as WAIT_OBJECT_0 + count.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const void* const*, DWORD milliseconds, DWORD,
                                  DWORD) {
  if (count != 0) {
    return WAIT_FAILED;
  }
  return CurrentWindowSystem().WaitMessage(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL TranslateMessage(const MSG*) {
  return 0;
}

LRESULT DispatchMessageW(const MSG* msg) {
  // A null message returns 0 without reaching the service.
  return msg ? CurrentWindowSystem().Dispatch(*msg) : 0;
}

UINT SetTimer(HWND window, UINT id, UINT elapse) {
  return CurrentWindowSystem().SetTimer(window, id, elapse);
}

BOOL KillTimer(HWND window, UINT id) {
  return CurrentWindowSystem().KillTimer(window, id);
}

}  // namespace platform

#if !defined(_WIN32)
// Accepts every request without doing anything, so programs that look the function up by name
// succeed.
platform::BOOL ChangeWindowMessageFilter(platform::UINT, platform::DWORD) {
  return 1;
}
#endif
