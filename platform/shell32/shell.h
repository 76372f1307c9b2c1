#pragma once
// Shell services: the special folders (SHGetSpecialFolderPathW) and opening a document or a
// web address with the program the desktop associates with it (ShellExecuteW).
//
// On Linux the system folder (CSIDL_SYSTEM) is the prefix's system32 folder, and "open" hands
// the address or file to xdg-open (started directly, without a shell; a file is passed as its
// native path). Other verbs are not supported.
#include <string_view>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int kShellShowNormal = 1;  // SW_SHOWNORMAL
// ShellExecuteW results: above 32 is success.
inline constexpr int kShellOk = 33;
inline constexpr int kShellNoAssociation = 31;  // SE_ERR_NOASSOC
inline constexpr int kShellFileNotFound = 2;    // ERROR_FILE_NOT_FOUND

class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  // Returns a ShellExecuteW result.
  virtual int Execute(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
                      int show) = 0;
};

PLATFORM_API ShellOpener& CurrentShellOpener();
PLATFORM_API ShellOpener* ReplaceService(ShellOpener* next);

// verb may be null (the default verb, "open"); file must not be null.
PLATFORM_API int ShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file,
                               const wchar_t* parameters, const wchar_t* directory, int show);

// Copies the folder (without a trailing backslash, at most 259 characters and a NUL) into path,
// which holds 260 characters. Only CSIDL_SYSTEM is known; create makes the folder when missing.
PLATFORM_API BOOL SHGetSpecialFolderPathW(HWND owner, wchar_t* path, int csidl, BOOL create);

}  // namespace platform
