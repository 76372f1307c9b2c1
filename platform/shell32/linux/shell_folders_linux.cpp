// The system folder on Linux: the prefix's system32 folder.
#include <algorithm>

#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "platform/shell32/shell.h"

namespace platform {

BOOL SHGetSpecialFolderPathW(HWND, wchar_t* path, int csidl, BOOL create) {
  constexpr std::size_t kCapacity = 260;  // MAX_PATH
  if (!path || csidl != CSIDL_SYSTEM) {
    return 0;
  }
  const std::filesystem::path native = PrefixFolder() / "system32";
  std::error_code error;
  if (!std::filesystem::is_directory(native, error) && !(create && EnsurePrivateFolder(native))) {
    return 0;
  }
  // A Windows system folder always holds its drivers folder; so does the prefix's.
  EnsurePrivateFolder(native / "drivers");
  const std::wstring folder = ToWindowsPath(native);
  if (folder.size() >= kCapacity) {
    return 0;
  }
  std::copy(folder.begin(), folder.end(), path);
  path[folder.size()] = L'\0';
  return 1;
}

}  // namespace platform
