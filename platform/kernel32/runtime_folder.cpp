// The runtime folder, the same on every system but for its default and the check of its owner
// and access (prefix_os.h).
#include "platform/kernel32/runtime_folder.h"

#include <mutex>
#include <set>

#include "platform/core/no_destructor.h"
#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/prefix_os.h"

namespace platform {

// When SKYRAMP_RUNTIME_DIR gives an empty path, the system's default folder is used.
std::filesystem::path RuntimeFolderPath() {
  std::filesystem::path folder = os::EnvironmentPath("SKYRAMP_RUNTIME_DIR");
  if (folder.empty()) {
    folder = os::DefaultRuntimeFolder();
  }
  return folder;
}

std::optional<std::string> PrivateFolderProblem(const std::filesystem::path& folder) {
  return os::PrivateFolderProblem(folder);
}

std::optional<std::filesystem::path> RuntimeFolder(std::string* problem) {
  const std::filesystem::path folder = RuntimeFolderPath();
  std::error_code error;
  // symlink_status does not follow links, so a dangling link or any other entry under the name is
  // not not_found. Only a name with nothing at all under it gets created; whatever else is there
  // is left for the check below to judge.
  if (std::filesystem::symlink_status(folder, error).type() ==
      std::filesystem::file_type::not_found) {
    EnsurePrivateFolder(folder);
  }
  const std::optional<std::string> refused = os::PrivateFolderProblem(folder);
  if (!refused) {
    return folder;
  }
  const std::string line = "the runtime folder " + *refused +
                           ": it is not used (set SKYRAMP_RUNTIME_DIR to a folder of your own "
                           "that only you may write to)";
  if (problem) {
    *problem = line;
  }
  // Each distinct reason reaches debugger output once per process. The mutex guards the set
  // against callers on several threads, and NoDestructor keeps it usable for calls made during
  // exit.
  static std::mutex mutex;
  static NoDestructor<std::set<std::string>> said;
  bool first = false;
  {
    std::lock_guard lock(mutex);
    // insert reports true only for a line not seen before.
    first = said.get().insert(line).second;
  }
  if (first) {
    OutputDebugStringW(Utf8ToWide(line).c_str());
  }
  return std::nullopt;
}

}  // namespace platform
