// File operations on Linux: std::filesystem on the native path of a Windows path.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <system_error>

#include "platform/core/text.h"
#include "platform/kernel32/files.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/small_files.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// The native path of a Windows path; trailing separators are dropped ("C:\a\" is "C:\a").
std::optional<fs::path> Native(const wchar_t* path) {
  if (!path || !*path) {
    return std::nullopt;
  }
  std::wstring_view text(path);
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) {
    text.remove_suffix(1);
  }
  return ToNativePath(text);
}

std::optional<fs::path> Existing(const wchar_t* path) {
  const auto native = Native(path);
  return native ? FindFileIgnoringCase(*native) : std::nullopt;
}

// Where a file that may not exist yet goes: its folder found ignoring case, and an existing
// entry of the same name in any case reused.
std::optional<fs::path> Target(const wchar_t* path) {
  const auto maybe_native = Native(path);
  if (!maybe_native) {
    return std::nullopt;
  }
  const fs::path& native = *maybe_native;
  if (auto found = FindFileIgnoringCase(native)) {
    return found;
  }
  const fs::path parent = native.parent_path().empty() ? fs::path(".") : native.parent_path();
  const auto folder = FindFileIgnoringCase(parent);
  std::error_code error;
  if (!folder || !fs::is_directory(*folder, error) || native.filename().empty()) {
    return std::nullopt;
  }
  return *folder / native.filename();
}

bool OwnerMayWrite(const fs::path& file) {
  std::error_code error;
  const fs::perms perms = fs::status(file, error).permissions();
  return !error && (perms & fs::perms::owner_write) != fs::perms::none;
}

}  // namespace

BOOL CopyFileW(const wchar_t* existing, const wchar_t* target, BOOL fail_if_exists) {
  const auto source = Existing(existing);
  const auto destination = Target(target);
  std::error_code error;
  if (!source || !destination || !fs::is_regular_file(*source, error)) {
    return 0;
  }
  if (fs::exists(*destination, error)) {
    if (fail_if_exists || !fs::is_regular_file(*destination, error) ||
        !OwnerMayWrite(*destination) || fs::equivalent(*source, *destination, error)) {
      return 0;
    }
  }
  // Written beside the target under a name nobody can guess, never through a link.
  return CopyFileAtomically(*source, *destination) ? 1 : 0;
}

DWORD GetFileAttributesW(const wchar_t* path) {
  const auto found = Existing(path);
  std::error_code error;
  if (!found) {
    return INVALID_FILE_ATTRIBUTES;
  }
  const fs::file_status status = fs::status(*found, error);
  if (error) {
    return INVALID_FILE_ATTRIBUTES;
  }
  if (fs::is_directory(status)) {
    return FILE_ATTRIBUTE_DIRECTORY;
  }
  return OwnerMayWrite(*found) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes) {
  const auto found = Existing(path);
  std::error_code error;
  if (!found || !fs::exists(*found, error)) {
    return 0;
  }
  if (fs::is_directory(*found, error)) {
    return 1;
  }
  constexpr fs::perms kWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    fs::permissions(*found, kWrite, fs::perm_options::remove, error);
  } else {
    fs::permissions(*found, fs::perms::owner_write, fs::perm_options::add, error);
  }
  return error ? 0 : 1;
}

BOOL CreateDirectoryW(const wchar_t* path) {
  const auto folder = Target(path);
  std::error_code error;
  if (!folder || fs::exists(*folder, error)) {
    return 0;
  }
  return fs::create_directory(*folder, error) && !error ? 1 : 0;
}

BOOL PathFileExistsW(const wchar_t* path) {
  return Existing(path) ? 1 : 0;
}

}  // namespace platform
