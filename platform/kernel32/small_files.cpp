// Reading with a limit and changing under a lock, the same on every system; the atomic
// replacement and the lock are the system's (linux/, win32/).
#include "platform/kernel32/small_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/kernel32/file_lock.h"

namespace platform {
namespace {

// Leaves problem untouched when the caller passed none.
void Tell(std::string* problem, std::string text) {
  if (problem) {
    *problem = std::move(text);
  }
}

}  // namespace

SmallFileRead ReadSmallFile(const std::filesystem::path& file, std::uintmax_t max_bytes) {
  SmallFileRead read;
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present, not missing.
  // file_size, which follows links, then reports it as unreadable.
  const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    read.missing = true;
    read.problem = "does not exist";
    return read;
  }
  // A folder or a dangling link fails here, and the reason comes from the error code.
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) {
    read.problem = "cannot be read (" + error.message() + ")";
    return read;
  }
  // The text is built once so both size checks give the same reason, e.g. max_bytes 16 gives "is
  // larger than 16 bytes".
  const std::string too_large = "is larger than " + std::to_string(max_bytes) + " bytes";
  if (size > max_bytes) {
    read.problem = too_large;
    return read;
  }
  // errno is cleared so that an open failure that sets none gets the fallback text instead of an
  // earlier, unrelated error.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    read.problem = std::string("cannot be read (") +
                   (errno != 0 ? std::strerror(errno) : "it cannot be opened") + ")";
    return read;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    read.problem = "cannot be read (a read failed)";
    return read;
  }
  std::string bytes = std::move(text).str();
  if (bytes.size() > max_bytes) {  // grew since it was measured
    read.problem = too_large;
    return read;
  }
  read.bytes = std::move(bytes);
  return read;
}

std::optional<std::string> ReadFileLimited(const std::filesystem::path& file,
                                           std::uintmax_t max_bytes) {
  return ReadSmallFile(file, max_bytes).bytes;
}

bool ModifyFileLocked(const std::filesystem::path& file, std::uintmax_t max_bytes,
                      const std::function<bool(std::string&)>& change, std::string* problem) {
  // problem is cleared first, so an empty problem after a false result means change declined.
  Tell(problem, {});
  // For "notes.txt" the lock file is "notes.txt.lock". The lock object lives until return, so the
  // read, the change and the write all happen while it exists.
  const std::filesystem::path lock_file = file.string() + ".lock";
  const ExclusiveFileLock lock(lock_file);
  if (!lock.held()) {
    Tell(problem, lock_file.string() + " cannot be locked (" + lock.problem() + "); " +
                      file.string() + " is left as it is");
    return false;
  }
  SmallFileRead read = ReadSmallFile(file, max_bytes);
  // Only a missing file lets change run without bytes, and then it starts from an empty string.
  if (!read.bytes && !read.missing) {
    Tell(problem, file.string() + " " + read.problem + "; it is left as it is");
    return false;
  }
  std::string contents = read.bytes ? std::move(*read.bytes) : std::string();
  // change edits contents in place; when it returns false nothing is written and problem stays
  // empty.
  if (!change(contents)) {
    return false;
  }
  std::string why;
  if (!WriteFileAtomically(file, contents, &why)) {
    Tell(problem, why);
    return false;
  }
  return true;
}

}  // namespace platform
