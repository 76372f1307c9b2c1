// The window system on Windows: real windows with a window procedure, the thread's own
// message queue, timers and painting of user32. Every window of the platform is made from a
// window class of its class name, registered on first use, whose procedure hands each
// message to the window's WindowHandler (kept in the window's extra bytes).
#include <mutex>
#include <set>
#include <string>

#include "platform/core/service_slot.h"
#include "platform/user32/window_system.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

using win32::FromWin;
using win32::ToWin;

::HINSTANCE ThisModule() {
  ::HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  // The module that holds this code, found from the address of ThisModule itself, so window
  // classes register under the module that defines HandlerProc. With UNCHANGED_REFCOUNT the handle
  // needs no release.
  return module;
}

::LRESULT CALLBACK HandlerProc(::HWND window, ::UINT message, ::WPARAM wparam, ::LPARAM lparam) {
  // The handler pointer given as CreateWindowExW's last argument arrives here in lpCreateParams.
  // It is stored in the one pointer-sized extra slot at offset 0, which is what cbWndExtra
  // reserves in EnsureClass.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // The platform's windows begin with WM_CREATE; the non-client creation is the system's.
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  auto* handler = reinterpret_cast<WindowHandler*>(::GetWindowLongPtrW(window, 0));
  // Messages that arrive before WM_NCCREATE has stored the handler, or after WM_NCDESTROY has
  // cleared it, find slot 0 empty and get the system's default handling.
  if (!handler) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  // 32-bit parameters: in a 32-bit process they are the whole of WPARAM and LPARAM. WM_CREATE
  // carries no pointer for the handler.
  const auto lparam32 = message == WM_CREATE ? 0 : static_cast<platform::LPARAM>(lparam);
  // The static_casts narrow WPARAM and LPARAM to the platform's 32-bit types, so in a 64-bit
  // process the upper bits are dropped.
  const platform::LRESULT result = handler->WindowProc(
      FromWin(window), message, static_cast<platform::WPARAM>(wparam), lparam32);
  // WM_NCDESTROY is the window's last message, so the slot is cleared only after the handler has
  // seen it. Anything the system sends after that never reaches a handler that its owner may
  // already have freed.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, 0, 0);
  }
  return result;
}

// Registers the class of a name once per process.
bool EnsureClass(const std::wstring& name) {
  // Function-local statics are initialised once even with many threads. The mutex keeps concurrent
  // first uses of one name from registering it twice.
  static std::mutex mutex;
  static std::set<std::wstring> registered;
  std::lock_guard lock(mutex);
  if (registered.count(name)) {
    return true;
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  // Without CS_DBLCLKS the system sends two single clicks instead of WM_LBUTTONDBLCLK and the
  // other double-click messages.
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = &HandlerProc;
  window_class.cbWndExtra = sizeof(void*);
  window_class.hInstance = ThisModule();
  window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = name.c_str();
  // A class that is already registered under this module counts as success and is remembered like
  // a fresh registration. Any other failure leaves the name out of the set, so the next call tries
  // again.
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }
  registered.insert(name);
  return true;
}

// Narrows a system message to the platform's 32-bit parameters; time and point are copied
// unchanged.
void ToPlatform(const ::MSG& from, platform::MSG* to) {
  to->hwnd = FromWin(from.hwnd);
  to->message = from.message;
  to->wParam = static_cast<platform::WPARAM>(from.wParam);
  to->lParam = static_cast<platform::LPARAM>(from.lParam);
  to->time = from.time;
  to->pt = {from.pt.x, from.pt.y};
}

::MSG ToWindows(const platform::MSG& from) {
  ::MSG to{};
  to.hwnd = ToWin(from.hwnd);
  to.message = from.message;
  to.wParam = from.wParam;
  to.lParam = from.lParam;
  to.time = from.time;
  to.pt = {from.pt.x, from.pt.y};
  return to;
}

// Each method converts handles with ToWin and FromWin and turns the system's BOOL results into
// bool where the interface asks for it.
class Win32WindowSystem final : public WindowSystem {
 public:
  std::string_view Kind() const override { return "win32"; }

  // A null handler fails before any class is registered, because HandlerProc could not forward the
  // window's messages.
  HWND Create(const WindowCreation& creation, WindowHandler* handler) override {
    const std::wstring class_name =
        creation.class_name.empty() ? L"SkyrampWindow" : creation.class_name;
    if (!handler || !EnsureClass(class_name)) {
      return kNoWindow;
    }
    // The rectangle holds exclusive right and bottom edges, so subtracting gives the size; for
    // example {10,20,650,500} becomes width 640 and height 480. The handler is passed as lpParam
    // and reaches HandlerProc through WM_NCCREATE.
    const RECT& r = creation.rect;
    ::HWND window =
        ::CreateWindowExW(creation.ex_style, class_name.c_str(), creation.caption.c_str(),
                          creation.style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          ToWin(creation.parent), nullptr, ThisModule(), handler);
    return FromWin(window);
  }
  bool Destroy(HWND window) override { return ::DestroyWindow(ToWin(window)) != 0; }
  bool IsWindow(HWND window) override { return ::IsWindow(ToWin(window)) != 0; }
  LRESULT DefaultProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    return static_cast<LRESULT>(::DefWindowProcW(ToWin(window), message, wparam, lparam));
  }

  bool Show(HWND window, int command) override { return ::ShowWindow(ToWin(window), command) != 0; }
  bool IsVisible(HWND window) override { return ::IsWindowVisible(ToWin(window)) != 0; }
  bool SetPos(HWND window, HWND insert_after, int x, int y, int width, int height,
              UINT flags) override {
    return ::SetWindowPos(ToWin(window), ToWin(insert_after), x, y, width, height, flags) != 0;
  }
  bool GetRect(HWND window, RECT* rect) override {
    ::RECT r{};
    // A null rect fails without asking the system.
    if (!rect || !::GetWindowRect(ToWin(window), &r)) {
      return false;
    }
    *rect = {r.left, r.top, r.right, r.bottom};
    return true;
  }
  LONG GetLong(HWND window, int index) override { return ::GetWindowLongW(ToWin(window), index); }
  LONG SetLong(HWND window, int index, LONG value) override {
    return ::SetWindowLongW(ToWin(window), index, value);
  }
  bool SetText(HWND window, std::wstring_view text) override {
    const std::wstring copy(text);
    return ::SetWindowTextW(ToWin(window), copy.c_str()) != 0;
  }
  std::wstring GetText(HWND window) override {
    const int length = ::GetWindowTextLengthW(ToWin(window));
    // One extra character leaves room for the terminator that GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(ToWin(window), text.data(), length + 1);
    // The text is trimmed to the count actually copied. This handles a caption that shrank between
    // the two calls, and a failure gives an empty string.
    text.resize(copied > 0 ? copied : 0);
    return text;
  }
  std::wstring GetClass(HWND window) override {
    // 256 characters is the longest class name, plus the terminator.
    wchar_t name[257] = {};
    const int length = ::GetClassNameW(ToWin(window), name, 257);
    return std::wstring(name, length > 0 ? length : 0);
  }
  HWND Find(const wchar_t* class_name, const wchar_t* caption) override {
    return FromWin(::FindWindowW(class_name, caption));
  }
  DWORD OwnerThread(HWND window, DWORD* process_id) override {
    ::DWORD process = 0;
    const ::DWORD thread = ::GetWindowThreadProcessId(ToWin(window), &process);
    // The process id is written only when the caller asks for it. The thread is 0 when there is no
    // such window.
    if (process_id) {
      *process_id = process;
    }
    return thread;
  }

  bool Invalidate(HWND window, const RECT* rect) override {
    // A null rect stays null so that the whole window is invalidated. Erasing is never requested.
    const ::RECT r = rect ? ::RECT{rect->left, rect->top, rect->right, rect->bottom} : ::RECT{};
    return ::InvalidateRect(ToWin(window), rect ? &r : nullptr, FALSE) != 0;
  }
  bool Validate(HWND window, const RECT* rect) override {
    const ::RECT r = rect ? ::RECT{rect->left, rect->top, rect->right, rect->bottom} : ::RECT{};
    return ::ValidateRect(ToWin(window), rect ? &r : nullptr) != 0;
  }
  bool GetUpdateRect(HWND window, RECT* rect) override {
    ::RECT r{};
    // The return value says whether any area needs painting. The rectangle is copied out either
    // way when one is given.
    const bool any = ::GetUpdateRect(ToWin(window), &r, FALSE) != 0;
    if (rect) {
      *rect = {r.left, r.top, r.right, r.bottom};
    }
    return any;
  }
  bool UpdateNow(HWND window) override { return ::UpdateWindow(ToWin(window)) != 0; }

  SIZE PrimaryMonitorSize() override {
    return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }

  bool Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    return ::PostMessageW(ToWin(window), message, wparam, lparam) != 0;
  }
  LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    return static_cast<LRESULT>(::SendMessageW(ToWin(window), message, wparam, lparam));
  }
  bool PostThread(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) override {
    return ::PostThreadMessageW(thread_id, message, wparam, lparam) != 0;
  }
  void PostQuit(int exit_code) override { ::PostQuitMessage(exit_code); }
  BOOL Get(platform::MSG* msg, HWND window, UINT first, UINT last) override {
    ::MSG taken{};
    const ::BOOL result = ::GetMessageW(&taken, ToWin(window), first, last);
    // GetMessageW returns -1 on error, and msg is then left untouched. The result is passed
    // through unchanged, so WM_QUIT still gives 0.
    if (msg && result != -1) {
      ToPlatform(taken, msg);
    }
    return result;
  }
  bool Peek(platform::MSG* msg, HWND window, UINT first, UINT last, UINT remove) override {
    ::MSG taken{};
    if (!::PeekMessageW(&taken, ToWin(window), first, last, remove)) {
      return false;
    }
    if (msg) {
      ToPlatform(taken, msg);
    }
    return true;
  }
  bool WaitMessage(DWORD milliseconds) override {
    // With no handles, WAIT_OBJECT_0 means input arrived. MWMO_INPUTAVAILABLE also counts input
    // already waiting in the queue. A timeout or failure gives false.
    return ::MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT,
                                         MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
  }
  LRESULT Dispatch(const platform::MSG& msg) override {
    const ::MSG native = ToWindows(msg);
    return static_cast<LRESULT>(::DispatchMessageW(&native));
  }
  UINT SetTimer(HWND window, UINT id, UINT elapse) override {
    // No timer procedure is given, so WM_TIMER is queued to the window. The system's UINT_PTR id
    // is narrowed to UINT.
    return static_cast<UINT>(::SetTimer(ToWin(window), id, elapse, nullptr));
  }
  bool KillTimer(HWND window, UINT id) override { return ::KillTimer(ToWin(window), id) != 0; }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(WindowSystem, WindowSystem, Win32WindowSystem)

}  // namespace platform
