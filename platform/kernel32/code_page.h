#pragma once
// The system's ANSI code page: firmware texts, level names and the narrow text calls are in
// it. The code page is the registry value "ACP" (a decimal number as text) of
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage, as on Windows;
// Windows-1252 when it is absent. It is read once per process.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

inline constexpr UINT kDefaultAnsiCodePage = 1252;

class CodePage {
 public:
  virtual ~CodePage() = default;
  virtual UINT Id() const = 0;
  // Like MultiByteToWideChar without flags: a byte that the code page does not define becomes
  // U+FFFD (in single-byte code pages, the code point of the byte value, as Windows does).
  virtual std::wstring ToWide(std::string_view ansi) const = 0;
  // Like WideToMultiByte without flags: a character the code page lacks becomes '?'.
  virtual std::string ToAnsi(std::wstring_view wide) const = 0;
};

PLATFORM_API CodePage& CurrentCodePage();
PLATFORM_API CodePage* ReplaceService(CodePage* next);

// A code page backed by iconv ("CP<id>"; 65001 is UTF-8). Null when iconv does not know it.
PLATFORM_API std::unique_ptr<CodePage> MakeCodePage(UINT id);

// Shorthands for the current ANSI code page.
PLATFORM_API std::wstring AnsiToWide(std::string_view ansi);
PLATFORM_API std::string WideToAnsi(std::wstring_view wide);

}  // namespace platform
