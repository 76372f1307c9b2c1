// The prefix's folders, the same on every system but for the defaults (prefix_os.h).
#include "platform/kernel32/prefix.h"

#include <system_error>

#include "platform/kernel32/prefix_os.h"

namespace platform {

std::filesystem::path PrefixFolder() {
  std::filesystem::path prefix = os::EnvironmentPath("SKYRAMP_PREFIX");
  if (prefix.empty()) {
    prefix = os::DefaultPrefixFolder();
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

std::filesystem::path StateFolder() {
  std::filesystem::path folder = PrefixFolder() / "state";
  EnsurePrivateFolder(folder);
  return folder;
}

}  // namespace platform
