// Reading with a limit and changing under a lock, the same on every system; the atomic
// replacement and the lock are the system's (linux/, win32/).
#include "platform/kernel32/small_files.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/kernel32/file_lock.h"

namespace platform {

std::optional<std::string> ReadFileLimited(const std::filesystem::path& file,
                                           std::uintmax_t max_bytes) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > max_bytes) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string bytes = std::move(text).str();
  if (bytes.size() > max_bytes) {  // grew since it was measured
    return std::nullopt;
  }
  return bytes;
}

bool ModifyFileLocked(const std::filesystem::path& file, std::uintmax_t max_bytes,
                      const std::function<bool(std::string&)>& change) {
  const ExclusiveFileLock lock(file.string() + ".lock");
  if (!lock.held()) {
    return false;
  }
  std::string contents = ReadFileLimited(file, max_bytes).value_or(std::string());
  return change(contents) && WriteFileAtomically(file, contents);
}

}  // namespace platform
