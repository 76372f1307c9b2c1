// The prefix on Linux: ~/.local/share/skyramp (or $XDG_DATA_HOME/skyramp) with the hive file
// and system32/, private folders of mode 0700, locks and sockets in $XDG_RUNTIME_DIR/skyramp.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/prefix_os.h"

namespace platform {

namespace os {

std::filesystem::path EnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  // An unset and an empty variable are treated the same: both give an empty path.
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path DefaultPrefixFolder() {
  std::filesystem::path data = EnvironmentPath("XDG_DATA_HOME");
  if (data.empty()) {
    std::filesystem::path home = EnvironmentPath("HOME");
    if (home.empty()) {
      // Never a shared folder such as /tmp: another user could own it first.
      const passwd* user = getpwuid(getuid());
      // With no HOME and no passwd entry, the data folder becomes .local/share under the root.
      home = user && user->pw_dir ? std::filesystem::path(user->pw_dir) : "/";
    }
    data = home / ".local" / "share";
  }
  return data / "skyramp";
}

std::filesystem::path DefaultRuntimeFolder() {
  const std::filesystem::path runtime = EnvironmentPath("XDG_RUNTIME_DIR");
  // Without XDG_RUNTIME_DIR, locks and sockets go in a run folder inside the prefix.
  return runtime.empty() ? PrefixFolder() / "run" : runtime / "skyramp";
}

std::optional<std::string> PrivateFolderProblem(const std::filesystem::path& folder) {
  struct stat status {};
  // lstat rather than stat, so a link standing in the folder's place is reported instead of
  // followed.
  if (lstat(folder.c_str(), &status) != 0) {
    return folder.string() + " cannot be reached (" + std::strerror(errno) + ")";
  }
  if (S_ISLNK(status.st_mode)) {
    return folder.string() + " is a link";
  }
  if (!S_ISDIR(status.st_mode)) {
    return folder.string() + " is not a folder";
  }
  if (status.st_uid != geteuid()) {
    return folder.string() + " belongs to another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    // Only the permission bits are shown, in four octal digits: a folder of mode 0775 reports
    // "mode 0775".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return folder.string() + " may be written by other users (mode " + mode + ")";
  }
  return std::nullopt;
}

}  // namespace os

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // An existing folder is accepted as it is, with its mode left unchanged; PrivateFolderProblem is
  // what checks its owner and mode.
  if (std::filesystem::is_directory(folder, error)) {
    return true;
  }
  std::filesystem::create_directories(folder, error);
  if (error) {
    return false;
  }
  // Only the last folder gets 0700 (owner_all replacing the mode); parents made by
  // create_directories keep the default mode.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  return std::filesystem::is_directory(folder, error);
}

std::filesystem::path SystemFolderNative() {
  std::filesystem::path folder = PrefixFolder() / "system32";
  // The result is ignored: the path is returned even when the folder could not be made.
  EnsurePrivateFolder(folder);
  return folder;
}

std::wstring SystemFolder() {
  return ToWindowsPath(SystemFolderNative());
}

}  // namespace platform
