#pragma once
// The running program's own file (GetModuleFileNameW without a module). Inside a shared
// library this is still the host program's file, as on Windows.
#include <string>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

class ExecutablePath {
 public:
  virtual ~ExecutablePath() = default;
  // The full Windows path of the program file ("Z:\...\skyramp").
  virtual std::wstring Get() = 0;
};

PLATFORM_API ExecutablePath& CurrentExecutablePath();
PLATFORM_API ExecutablePath* ReplaceService(ExecutablePath* next);

// GetModuleFileNameW(nullptr, buffer, size): copies at most size - 1 characters and a NUL.
// Returns the length copied, or size when the path was cut (the caller then grows the buffer).
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);

// The program's folder with a trailing backslash ("Z:\...\bin\").
PLATFORM_API std::wstring ProgramFolder();

}  // namespace platform
