// The prefix on Windows. The registry and the system folder are Windows' own; the prefix only
// holds what the stand-ins keep between runs (state\) and the private folder for their pipes
// and locks (run\). Where it stands in for the system (tests: SKYRAMP_SYSTEM=prefix), it also
// holds the hive file and system32\, as on Linux. It is %SKYRAMP_PREFIX% when set, otherwise
// %LOCALAPPDATA%\Skyramp.
#include <cstring>
#include <string>
#include <system_error>

#include "platform/kernel32/prefix.h"
#include "platform/kernel32/prefix_os.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

std::wstring WindowsSystemFolder() {
  if (win32::UsesPrefixSystem()) {
    const std::filesystem::path folder = PrefixFolder() / L"system32";
    EnsurePrivateFolder(folder / L"drivers");
    return folder.wstring();
  }
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

}  // namespace

namespace os {

std::filesystem::path EnvironmentPath(const char* name) {
  const std::wstring value =
      win32::EnvironmentText(std::wstring(name, name + std::strlen(name)).c_str());
  return value.empty() ? std::filesystem::path() : std::filesystem::path(value);
}

std::filesystem::path DefaultPrefixFolder() {
  std::filesystem::path data = EnvironmentPath("LOCALAPPDATA");
  if (data.empty()) {
    data = EnvironmentPath("APPDATA");
  }
  return data / L"Skyramp";
}

std::filesystem::path DefaultRuntimeFolder() {
  return PrefixFolder() / L"run";
}

std::optional<std::string> PrivateFolderProblem(const std::filesystem::path& folder) {
  const ::DWORD attributes = ::GetFileAttributesW(folder.wstring().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return folder.string() + " cannot be reached (error " + std::to_string(::GetLastError()) + ")";
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return folder.string() + " is a link";
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return folder.string() + " is not a folder";
  }
  return std::nullopt;
}

}  // namespace os

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  // A folder made inside the user's profile inherits the profile's access: the user's own.
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    return true;
  }
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

std::filesystem::path SystemFolderNative() {
  return std::filesystem::path(WindowsSystemFolder());
}

std::wstring SystemFolder() {
  return WindowsSystemFolder();
}

}  // namespace platform
