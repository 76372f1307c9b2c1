#pragma once
// Modal message boxes (MessageBoxW). The call blocks the calling thread until the user closes
// the box and returns the button chosen (IDOK, IDCANCEL).
#include <string_view>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) = 0;
};

PLATFORM_API MessageBoxService& CurrentMessageBoxService();
PLATFORM_API MessageBoxService* ReplaceService(MessageBoxService* next);

// The Linux implementation shows the box as a window of the window system when it puts windows
// on a display (X11). Where it does not, when the display goes away while the box is up, or
// when the environment variable SKYRAMP_MESSAGEBOX is "stderr" (unattended runs and end-to-end
// tests), the box is written to standard error and answered with its first button.
PLATFORM_API int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
PLATFORM_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace platform
