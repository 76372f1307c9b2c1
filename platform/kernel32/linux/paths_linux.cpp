// Windows paths on Linux: drive Z: is the root of the file system, other drives live in the
// prefix, and names are found ignoring case.
#include <system_error>

#include "platform/core/text.h"
#include "platform/kernel32/path_syntax.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"

namespace platform {
namespace {

using path_syntax::HasDrive;
using path_syntax::IsSeparator;

// Backslashes become slashes before the UTF-8 conversion, so "a\b" gives "a/b" and a leading
// backslash yields an absolute native path.
std::string Slashed(std::wstring_view rest) {
  std::wstring copy(rest);
  for (wchar_t& c : copy) {
    if (c == L'\\') {
      c = L'/';
    }
  }
  return WideToUtf8(copy);
}

}  // namespace

std::filesystem::path ToNativePath(std::wstring_view path) {
  // "C:\Users\a" goes to PrefixFolder()/drive_c/Users/a and "z:\etc" to /etc; separators after the
  // colon are skipped so that rest joins as a relative part, since joining an absolute part would
  // replace root.
  if (HasDrive(path)) {
    const wchar_t drive = AsciiLower(path[0]);
    std::wstring_view rest = path.substr(2);
    while (!rest.empty() && IsSeparator(rest.front())) {
      rest.remove_prefix(1);
    }
    std::filesystem::path root = drive == L'z'
                                     ? std::filesystem::path("/")
                                     : PrefixFolder() / (std::string("drive_") + char(drive));
    return rest.empty() ? root : root / Slashed(rest);
  }
  return std::filesystem::path(Slashed(path));
}

std::wstring ToWindowsPath(const std::filesystem::path& native) {
  std::wstring text = Utf8ToWide(native.string());
  for (wchar_t& c : text) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  // Only absolute paths get the Z: drive, so a file under the prefix's drive_c comes back as a Z:
  // path rather than under C:.
  if (native.is_absolute()) {
    return L"Z:" + text;
  }
  return text;
}

std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& native) {
  std::error_code error;
  // Exact names are tried first; only a component that is missing as written costs a directory
  // scan.
  if (std::filesystem::exists(native, error)) {
    return native;
  }
  std::filesystem::path found = native.root_path();
  for (const auto& part : native.relative_path()) {
    const std::filesystem::path exact = found / part;
    if (std::filesystem::exists(exact, error)) {
      found = exact;
      continue;
    }
    bool matched = false;
    const std::filesystem::path folder = found.empty() ? std::filesystem::path(".") : found;
    // When several entries differ only in case, the first one in directory order wins; a folder
    // that cannot be read ends the scan unmatched, and the whole lookup returns nullopt.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      if (EqualsIgnoreCase(it->path().filename().string(), part.string())) {
        found /= it->path().filename();
        matched = true;
        break;
      }
    }
    if (!matched) {
      return std::nullopt;
    }
  }
  return found;
}

}  // namespace platform
