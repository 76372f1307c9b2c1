#pragma once
// The pieces of a Windows path's syntax that the path helpers and the Linux file layer share.
#include <string_view>

namespace platform::path_syntax {

// '\' and '/' both separate the parts of a path.
inline bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// The path begins with a drive letter and its colon ("Z:").
inline bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

}  // namespace platform::path_syntax
