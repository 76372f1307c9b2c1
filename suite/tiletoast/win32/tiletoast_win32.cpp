// The toast library on Windows (TileToast.dll): a level is shown as the balloon of a
// notification-area icon. The icon belongs to a hidden window of the library, made on the
// thread of the first DisplayToast (Skyramp's main thread, whose message loop serves it); it
// stays while the program runs and leaves with the window when the library is unloaded.
// CreateShortcut has nothing to prepare for balloons: it succeeds.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/core/api.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

#include <shellapi.h>

namespace {

constexpr ::UINT kIconId = 1;
constexpr wchar_t kWindowClass[] = L"SkyrampTileToast";

::HINSTANCE ThisModule() {
  ::HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

class BalloonIcon {
 public:
  ~BalloonIcon() {
    if (window_) {
      ::NOTIFYICONDATAW data = Data();
      ::Shell_NotifyIconW(NIM_DELETE, &data);
    }
  }

  bool Show(const std::wstring& title, const std::wstring& text) {
    std::lock_guard lock(mutex_);
    if (!window_ && !Create()) {
      return false;
    }
    ::NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    data.hIcon = static_cast<::HICON>(::LoadImageW(nullptr, MAKEINTRESOURCEW(32516), IMAGE_ICON, 0,
                                                   0, LR_DEFAULTSIZE | LR_SHARED));
    title.copy(data.szTip, std::size(data.szTip) - 1);
    title.copy(data.szInfoTitle, std::size(data.szInfoTitle) - 1);
    text.copy(data.szInfo, std::size(data.szInfo) - 1);
    data.dwInfoFlags = NIIF_INFO;
    if (!added_) {
      added_ = ::Shell_NotifyIconW(NIM_ADD, &data) != 0;
      return added_;
    }
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
  }

 private:
  bool Create() {
    ::WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &::DefWindowProcW;
    window_class.hInstance = ThisModule();
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassExW(&window_class);
    window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ThisModule(), nullptr);
    return window_ != nullptr;
  }

  ::NOTIFYICONDATAW Data() const {
    ::NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    return data;
  }

  std::mutex mutex_;
  ::HWND window_ = nullptr;
  bool added_ = false;
};

BalloonIcon balloon;

}  // namespace

SKYRAMP_EXPORT std::int32_t CreateShortcut() {
  return 1;
}

// Shows the level's name (text) as the balloon's title and "Performance level N" below it, N
// counted as every tool counts levels; without a name the title is "Skyramp".
SKYRAMP_EXPORT std::int32_t DisplayToast(std::int32_t level, const wchar_t* text) {
  const std::wstring name = text ? text : L"";
  const std::wstring title = name.empty() ? L"Skyramp" : name;
  return balloon.Show(title, L"Performance level " + std::to_wstring(level)) ? 1 : 0;
}
