// The prefix on Windows. The registry and the system folder are Windows' own; the prefix only
// holds what the stand-ins keep between runs (state\) and the private folder for their pipes
// and locks (run\). Where it stands in for the system (tests: SKYRAMP_SYSTEM=prefix), it also
// holds the hive file and system32\, as on Linux. It is %SKYRAMP_PREFIX% when set, otherwise
// %LOCALAPPDATA%\Skyramp.
#include <system_error>

#include "platform/prefix.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

std::filesystem::path FromEnvironment(const wchar_t* name) {
  const std::wstring value = win32::EnvironmentText(name);
  return value.empty() ? std::filesystem::path() : std::filesystem::path(value);
}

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

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  // A folder made inside the user's profile inherits the profile's access: the user's own.
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    return true;
  }
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

std::filesystem::path PrefixFolder() {
  std::filesystem::path prefix = FromEnvironment(L"SKYRAMP_PREFIX");
  if (prefix.empty()) {
    std::filesystem::path data = FromEnvironment(L"LOCALAPPDATA");
    if (data.empty()) {
      data = FromEnvironment(L"APPDATA");
    }
    prefix = data / L"Skyramp";
  }
  if (prefix.is_relative()) {
    std::error_code error;
    prefix = std::filesystem::absolute(prefix, error);
  }
  EnsurePrivateFolder(prefix);
  return prefix;
}

std::filesystem::path HiveFile() {
  return PrefixFolder() / L"system.reg";
}

std::filesystem::path SystemFolderNative() {
  return std::filesystem::path(WindowsSystemFolder());
}

std::filesystem::path StateFolder() {
  std::filesystem::path folder = PrefixFolder() / L"state";
  EnsurePrivateFolder(folder);
  return folder;
}

std::filesystem::path RuntimeFolder() {
  std::filesystem::path folder = FromEnvironment(L"SKYRAMP_RUNTIME_DIR");
  if (folder.empty()) {
    folder = PrefixFolder() / L"run";
  }
  EnsurePrivateFolder(folder);
  return folder;
}

std::wstring SystemFolder() {
  return WindowsSystemFolder();
}

}  // namespace platform
