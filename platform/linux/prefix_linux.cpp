/*
 * Finds the prefix folder and the folders under it, and tries on every call to create each one as
 * a folder private to the user. The prefix is SKYRAMP_PREFIX, else XDG_DATA_HOME/skyramp, else
 * HOME/.local/share/skyramp, else the same under the home folder from the user database. A
 * relative result is made absolute. The getters ignore whether EnsurePrivateFolder succeeded, so
 * they return the path even when it could not be made.
 */
#include "platform/prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/paths.h"

namespace platform {
namespace {

// A variable that is set but empty counts as unset.
std::filesystem::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

// An existing folder is kept as it is, with its permissions untouched.
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    return true;
  }
  std::filesystem::create_directories(folder, error);
  if (error) {
    return false;
  }
  // Only the last folder gets owner-only access, replacing whatever it had. Parents made along the
  // way keep the default permissions.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  return std::filesystem::is_directory(folder, error);
}

std::filesystem::path PrefixFolder() {
  std::filesystem::path prefix = FromEnvironment("SKYRAMP_PREFIX");
  if (prefix.empty()) {
    std::filesystem::path data = FromEnvironment("XDG_DATA_HOME");
    if (data.empty()) {
      std::filesystem::path home = FromEnvironment("HOME");
      if (home.empty()) {
        // Never a shared folder such as /tmp: another user could own it first.
        const passwd* user = getpwuid(getuid());
        // Without a user database entry the home is "/", which gives /.local/share/skyramp.
        home = user && user->pw_dir ? std::filesystem::path(user->pw_dir) : "/";
      }
      data = home / ".local" / "share";
    }
    prefix = data / "skyramp";
  }
  if (prefix.is_relative()) {
    std::error_code error;
    prefix = std::filesystem::absolute(prefix, error);
  }
  EnsurePrivateFolder(prefix);
  return prefix;
}

std::filesystem::path HiveFile() {
  return PrefixFolder() / "system.reg";
}

std::filesystem::path SystemFolderNative() {
  std::filesystem::path folder = PrefixFolder() / "system32";
  EnsurePrivateFolder(folder);
  return folder;
}

std::filesystem::path StateFolder() {
  std::filesystem::path folder = PrefixFolder() / "state";
  EnsurePrivateFolder(folder);
  return folder;
}

std::filesystem::path RuntimeFolder() {
  std::filesystem::path folder = FromEnvironment("SKYRAMP_RUNTIME_DIR");
  if (folder.empty()) {
    const std::filesystem::path runtime = FromEnvironment("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR=/run/user/1000 this gives /run/user/1000/skyramp; without that variable
    // it gives the prefix's run folder.
    folder = runtime.empty() ? PrefixFolder() / "run" : runtime / "skyramp";
  }
  EnsurePrivateFolder(folder);
  return folder;
}

std::wstring SystemFolder() {
  // The same system32 folder as SystemFolderNative, written in Windows form by ToWindowsPath.
  return ToWindowsPath(SystemFolderNative());
}

}  // namespace platform
