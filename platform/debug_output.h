#pragma once
// Debugger output: the diagnostic lines of the system (OutputDebugStringA/W). On Linux they go
// to standard error as "debug: <text>"; tests capture them with a recording fake.
#include <string_view>

#include "platform/api.h"

namespace platform {

class DebugOutput {
 public:
  virtual ~DebugOutput() = default;
  // One piece of debugger output, exactly as the caller passed it (narrow texts in the ANSI
  // code page are widened first).
  virtual void Write(std::wstring_view text) = 0;
};

PLATFORM_API DebugOutput& CurrentDebugOutput();
PLATFORM_API DebugOutput* ReplaceService(DebugOutput* next);

PLATFORM_API void OutputDebugStringA(const char* text);
PLATFORM_API void OutputDebugStringW(const wchar_t* text);

}  // namespace platform
