// Paths on Windows are native: nothing to map, and the file system ignores case itself.
#include <system_error>

#include "platform/kernel32/paths.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {

std::filesystem::path ToNativePath(std::wstring_view path) {
  return std::filesystem::path(std::wstring(path));
}

std::wstring ToWindowsPath(const std::filesystem::path& native) {
  std::wstring text = native.wstring();
  for (wchar_t& c : text) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  return text;
}

std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& native) {
  std::error_code error;
  if (std::filesystem::exists(native, error)) {
    return native;
  }
  return std::nullopt;
}

}  // namespace platform
