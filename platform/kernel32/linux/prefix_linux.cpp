// The prefix on Linux: ~/.local/share/skyramp (or $XDG_DATA_HOME/skyramp) with the hive file
// and system32/, private folders of mode 0700, locks and sockets in $XDG_RUNTIME_DIR/skyramp.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/prefix_os.h"

namespace platform {

namespace os {

std::filesystem::path EnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path DefaultPrefixFolder() {
  std::filesystem::path data = EnvironmentPath("XDG_DATA_HOME");
  if (data.empty()) {
    std::filesystem::path home = EnvironmentPath("HOME");
    if (home.empty()) {
      // Never a shared folder such as /tmp: another user could own it first.
      const passwd* user = getpwuid(getuid());
      home = user && user->pw_dir ? std::filesystem::path(user->pw_dir) : "/";
    }
    data = home / ".local" / "share";
  }
  return data / "skyramp";
}

std::filesystem::path DefaultRuntimeFolder() {
  const std::filesystem::path runtime = EnvironmentPath("XDG_RUNTIME_DIR");
  return runtime.empty() ? PrefixFolder() / "run" : runtime / "skyramp";
}

}  // namespace os

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    return true;
  }
  std::filesystem::create_directories(folder, error);
  if (error) {
    return false;
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  return std::filesystem::is_directory(folder, error);
}

std::filesystem::path SystemFolderNative() {
  std::filesystem::path folder = PrefixFolder() / "system32";
  EnsurePrivateFolder(folder);
  return folder;
}

std::wstring SystemFolder() {
  return ToWindowsPath(SystemFolderNative());
}

}  // namespace platform
