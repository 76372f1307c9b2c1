/*
 * Formats debugger output as one standard-error line, and sends OutputDebugStringA/W to the
 * current DebugOutput with null treated as empty text.
 */
#include "platform/kernel32/debug_output.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/core/text.h"
#include "platform/kernel32/code_page.h"

namespace platform {

void WriteDebugLineToStandardError(std::wstring_view text) {
  // Only the ends are trimmed, so "\nhello\r\n" prints as "debug: hello" while inner line breaks
  // stay.
  while (!text.empty() && (text.front() == L'\n' || text.front() == L'\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
    text.remove_suffix(1);
  }
  const std::string line = "debug: " + WideToUtf8(text) + "\n";
  // The lock around a single fwrite and its fflush keeps each line whole when threads write
  // together.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void OutputDebugStringA(const char* text) {
  // Narrow text is widened from the current ANSI code page before it reaches Write.
  CurrentDebugOutput().Write(AnsiToWide(text ? text : ""));
}

void OutputDebugStringW(const wchar_t* text) {
  CurrentDebugOutput().Write(text ? text : L"");
}

}  // namespace platform
