// Thread and process ids on Windows.
#include "platform/user32/window.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {

DWORD GetCurrentThreadId() {
  return ::GetCurrentThreadId();
}

DWORD GetCurrentProcessId() {
  return ::GetCurrentProcessId();
}

}  // namespace platform
