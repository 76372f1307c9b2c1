// Message boxes on Windows: MessageBoxW. Where SKYRAMP_MESSAGEBOX is "stderr" (unattended runs
// and end-to-end tests), the box is written to standard error and answered with its first
// button instead, as on Linux.
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/user32/message_box.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

int FirstButton(UINT type) {
  switch (type & 0xF) {
    case 2:  // MB_ABORTRETRYIGNORE
      return 3;
    case 3:  // MB_YESNOCANCEL
    case 4:  // MB_YESNO
      return 6;
    case 5:  // MB_RETRYCANCEL
      return 4;
    default:
      return IDOK;
  }
}

class WindowsMessageBox final : public MessageBoxService {
 public:
  int Show(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) override {
    if (win32::EnvironmentText(L"SKYRAMP_MESSAGEBOX") == L"stderr") {
      const std::string line =
          "message box [" + WideToUtf8(caption) + "]: " + WideToUtf8(text) + "\n";
      std::lock_guard lock(mutex_);
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
      return FirstButton(type);
    }
    const std::wstring text_copy(text);
    const std::wstring caption_copy(caption);
    return ::MessageBoxW(win32::ToWin(owner), text_copy.c_str(), caption_copy.c_str(), type);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

PLATFORM_DEFINE_SERVICE(MessageBoxService, MessageBoxService, WindowsMessageBox)

}  // namespace platform
