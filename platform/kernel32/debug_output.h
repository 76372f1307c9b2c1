#pragma once
// Debugger output: the diagnostic lines of the system (OutputDebugStringA/W). On Linux they go
// to standard error as "debug: <text>"; tests capture them with a recording fake.
#include <string_view>

#include "platform/core/api.h"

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

// Writes one piece of debugger output to standard error as the line "debug: <text>", without
// the line breaks at either end of the text (the system's lines often start with "\n").
// Lines of different threads never mix.
PLATFORM_API void WriteDebugLineToStandardError(std::wstring_view text);

PLATFORM_API void OutputDebugStringA(const char* text);
PLATFORM_API void OutputDebugStringW(const wchar_t* text);

}  // namespace platform
