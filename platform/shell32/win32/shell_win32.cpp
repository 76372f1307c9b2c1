// The shell on Windows: ShellExecuteW and SHGetSpecialFolderPathW.
#include <string>

#include "platform/core/service_slot.h"
#include "platform/kernel32/prefix.h"
#include "platform/shell32/shell.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

#include <shellapi.h>
#include <shlobj.h>

namespace platform {
namespace {

// Copies each view into a string because ShellExecuteW needs NUL-terminated text.
class ShellExecuteOpener final : public ShellOpener {
 public:
  int Execute(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
              int show) override {
    const std::wstring verb_text(verb);
    const std::wstring file_text(file);
    const std::wstring parameter_text(parameters);
    // An empty verb or empty parameters are passed as null, so the system applies its default
    // verb.
    const auto result = reinterpret_cast<std::intptr_t>(
        ::ShellExecuteW(nullptr, verb_text.empty() ? nullptr : verb_text.c_str(), file_text.c_str(),
                        parameter_text.empty() ? nullptr : parameter_text.c_str(), nullptr, show));
    // ShellExecuteW returns its result code in the handle's value; a value above 32 means success.
    return static_cast<int>(result);
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(ShellOpener, ShellOpener, ShellExecuteOpener)

BOOL SHGetSpecialFolderPathW(HWND owner, wchar_t* path, int csidl, BOOL create) {
  // Only the low byte is compared, so CSIDL_SYSTEM still matches when flag bits are set above it.
  if (path && (csidl & 0xFF) == CSIDL_SYSTEM && win32::UsesPrefixSystem()) {
    const std::wstring folder = SystemFolder();  // the prefix's, made when missing
    // MAX_PATH counts the NUL, so the folder may have at most 259 characters.
    if (folder.empty() || folder.size() >= MAX_PATH) {
      return 0;
    }
    // copy does not write a terminator, so the NUL is added on the next line.
    folder.copy(path, folder.size());
    path[folder.size()] = L'\0';
    return 1;
  }
  // A null path returns 0 without calling the system.
  return path ? ::SHGetSpecialFolderPathW(win32::ToWin(owner), path, csidl, create) : 0;
}

}  // namespace platform
