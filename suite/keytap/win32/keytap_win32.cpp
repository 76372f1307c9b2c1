// The keyboard hook library on Windows (KeyTap32.dll): Hook installs a low-level keyboard hook
// (WH_KEYBOARD_LL) on a thread of its own, which runs the message loop such a hook needs. Every
// key press that is not a modifier is reported to Skyramp's main form as UM_HOTKEY with the
// combination's code: bits 24-31 the modifiers held (1 Shift, 2 Ctrl, 4 Alt, 8 Windows key),
// bits 0-7 the virtual-key code, so the defaults 0x05000041..43 mean Alt+Shift+A, B, C. The
// keys are only watched: every one goes on to the other hooks and the programs.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/core/api.h"
#include "platform/kernel32/debug_output.h"
#include "platform/user32/window.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace {

constexpr ::UINT kHotKeyMessage = 1127;
constexpr ::WPARAM kMessageTag = 85;
constexpr const wchar_t* kMainFormClass = L"TMainForm";
constexpr const wchar_t* kMainFormCaption = L"Skyramp";

bool IsModifier(::DWORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

bool Held(int key) {
  return (::GetAsyncKeyState(key) & 0x8000) != 0;
}

std::uint32_t Modifiers() {
  std::uint32_t bits = 0;
  bits |= Held(VK_SHIFT) ? 1u : 0u;
  bits |= Held(VK_CONTROL) ? 2u : 0u;
  bits |= Held(VK_MENU) ? 4u : 0u;
  bits |= Held(VK_LWIN) || Held(VK_RWIN) ? 8u : 0u;
  return bits;
}

::LRESULT CALLBACK KeyboardProc(int code, ::WPARAM wparam, ::LPARAM lparam) {
  if (code == HC_ACTION && (wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN)) {
    const auto* key = reinterpret_cast<const ::KBDLLHOOKSTRUCT*>(lparam);
    if (!IsModifier(key->vkCode)) {
      const std::uint32_t combination = (Modifiers() << 24) | (key->vkCode & 0xFFu);
      if (::HWND form = ::FindWindowW(kMainFormClass, kMainFormCaption)) {
        ::PostMessageW(form, kHotKeyMessage, kMessageTag, static_cast<::LPARAM>(combination));
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// The thread that owns the hook; its message loop ends with WM_QUIT.
class HookThread {
 public:
  bool Start() {
    std::unique_lock lock(mutex_);
    if (thread_.joinable()) {
      return true;
    }
    started_ = false;
    installed_ = false;
    thread_ = std::thread([this] { Run(); });
    ready_.wait(lock, [this] { return started_; });
    if (!installed_) {
      lock.unlock();
      thread_.join();
      return false;
    }
    return true;
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
      ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

  ~HookThread() { Stop(); }

 private:
  void Run() {
    ::MSG msg{};
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
    ::HHOOK hook =
        ::SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardProc, ::GetModuleHandleW(nullptr), 0);
    {
      std::lock_guard lock(mutex_);
      thread_id_ = ::GetCurrentThreadId();
      installed_ = hook != nullptr;
      started_ = true;
    }
    ready_.notify_all();
    if (!hook) {
      return;
    }
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::UnhookWindowsHookEx(hook);
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::thread thread_;
  ::DWORD thread_id_ = 0;
  bool started_ = false;
  bool installed_ = false;
};

std::mutex hook_lock;
HookThread hook_thread;  // guarded by hook_lock

}  // namespace

SKYRAMP_EXPORT std::int32_t Hook() {
  std::lock_guard lock(hook_lock);
  if (!hook_thread.Start()) {
    platform::OutputDebugStringA("KeyTap32: the keyboard hook could not be installed");
    return 0;
  }
  platform::OutputDebugStringA("KeyTap32: watching key presses");
  return 1;
}

SKYRAMP_EXPORT std::int32_t Unhook() {
  std::lock_guard lock(hook_lock);
  hook_thread.Stop();
  return 1;
}
