/*
 * Widens a firmware text through the platform's ANSI conversion, then cuts it at the first wide
 * NUL and at kMaxWideText characters.
 */
#include "biositems/to_wide.h"

#include <string_view>

#include "platform/kernel32/code_page.h"

namespace biositems {

std::wstring ToWide(const char* ansi) {
  if (!ansi) {
    return {};
  }
  std::wstring wide = platform::AnsiToWide(std::string_view(ansi));
  if (const auto nul = wide.find(L'\0'); nul != std::wstring::npos) {
    wide.resize(nul);
  }
  if (wide.size() > kMaxWideText) {
    wide.resize(kMaxWideText);
  }
  return wide;
}

}  // namespace biositems
