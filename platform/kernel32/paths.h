#pragma once
// Paths. The system's own code works with Windows paths ("Resource\", "drivers\MFDLL\",
// "Z:\home\user\skyramp\"), so the path texts stay as the system defines them. The Linux file
// layer maps them to native paths at one place, ToNativePath, as Wine does:
//   "Z:\dir\file"   -> "/dir/file"                    (drive Z: is the root of the file system)
//   "C:\dir\file"   -> "<prefix>/drive_c/dir/file"     (any other drive lives in the prefix)
//   "/dir/file"     -> "/dir/file"                     (a native absolute path passes as it is)
//   "dir\file"      -> "dir/file"                      (relative: backslashes become slashes)
// Windows names are case-insensitive and Linux names are not: FindFileIgnoringCase decides how
// an existing file is found for a name whose case differs (the exact name first, then each
// path component matched case-insensitively in ASCII).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api.h"

namespace platform {

PLATFORM_API std::filesystem::path ToNativePath(std::wstring_view path);
PLATFORM_API std::wstring ToWindowsPath(const std::filesystem::path& native);

PLATFORM_API std::optional<std::filesystem::path> FindFileIgnoringCase(
    const std::filesystem::path& native);

// Path helpers with the rules of the Windows shell functions of the same names. Both '\' and
// '/' count as separators; the separator they add is '\'.
PLATFORM_API void PathRemoveFileSpec(std::wstring& path);  // "Z:\a\b.exe" -> "Z:\a"
PLATFORM_API void PathAddBackslash(std::wstring& path);    // "Z:\a" -> "Z:\a\"
// Everything up to and including the last path or drive separator ("Z:\a\b" -> "Z:\a\").
PLATFORM_API std::wstring ExtractFilePath(std::wstring_view path);

}  // namespace platform
