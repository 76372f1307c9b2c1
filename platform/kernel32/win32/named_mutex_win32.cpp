// Named mutexes on Windows: CreateMutexW, owned by the creator, in the session's namespace.
#include "platform/kernel32/named_mutex.h"

#include <string>

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {

NamedMutex::NamedMutex(std::wstring_view name) {
  const std::wstring text(name);
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, text.c_str());
  if (!mutex) {
    // Another user's mutex of that name cannot be opened: it exists all the same.
    already_exists_ = ::GetLastError() == ERROR_ACCESS_DENIED;
    return;
  }
  already_exists_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

NamedMutex::~NamedMutex() {
  if (handle_ != -1) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  }
}

}  // namespace platform
