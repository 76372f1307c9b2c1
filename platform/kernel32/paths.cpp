#include "platform/kernel32/paths.h"

#include "platform/kernel32/path_syntax.h"

namespace platform {

using path_syntax::HasDrive;
using path_syntax::IsSeparator;

void PathRemoveFileSpec(std::wstring& path) {
  std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    // "Z:file" keeps its drive; a bare name becomes empty.
    path.resize(HasDrive(path) ? 2 : 0);
    return;
  }
  // The root separator stays: "Z:\file" -> "Z:\", "\file" -> "\".
  const std::size_t root_end = HasDrive(path) ? 3 : 1;
  path.resize(cut + 1 <= root_end ? root_end : cut);
}

void PathAddBackslash(std::wstring& path) {
  if (!path.empty() && !IsSeparator(path.back())) {
    path.push_back(L'\\');
  }
}

std::wstring ExtractFilePath(std::wstring_view path) {
  const std::size_t cut = path.find_last_of(L"\\/:");
  return cut == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, cut + 1));
}

}  // namespace platform
