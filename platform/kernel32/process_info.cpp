#include "platform/kernel32/process_info.h"

#include <algorithm>

#include "platform/kernel32/paths.h"

namespace platform {

// The module argument is ignored, so every call reports the host program's path.
DWORD GetModuleFileNameW(HMODULE, wchar_t* buffer, DWORD size) {
  if (!buffer || size == 0) {
    return 0;
  }
  const std::wstring path = CurrentExecutablePath().Get();
  const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
  std::copy_n(path.data(), copied, buffer);
  buffer[copied] = L'\0';
  // With a 10-character path and size 10, nine characters are copied and 10 is returned to show
  // the cut. With size 11 all ten are copied and 10 is returned.
  return path.size() >= size ? size : static_cast<DWORD>(copied);
}

std::wstring ProgramFolder() {
  std::wstring folder = CurrentExecutablePath().Get();
  // For example, "Z:\a\b.exe" becomes "Z:\a" and then "Z:\a\".
  PathRemoveFileSpec(folder);
  PathAddBackslash(folder);
  return folder;
}

}  // namespace platform
