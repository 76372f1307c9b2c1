#pragma once
// Text conversions that do not depend on the ANSI code page: UTF-8 (file names, the hive
// file, command lines) to wide text and back. Invalid sequences become U+FFFD; nothing is
// read past the input.
#include <string>
#include <string_view>

#include "platform/core/api.h"

namespace platform {

PLATFORM_API std::wstring Utf8ToWide(std::string_view utf8);
PLATFORM_API std::string WideToUtf8(std::wstring_view wide);

// ASCII-only case folding, as Windows compares file, module, key and value names.
PLATFORM_API wchar_t AsciiLower(wchar_t c);
PLATFORM_API bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);
PLATFORM_API bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform
