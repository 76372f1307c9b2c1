// Small files on Linux: write to a temporary file, fsync, rename; flock for read-modify-write.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/linux/unique_fd.h"
#include "platform/small_files.h"

namespace platform {

// Returns nullopt when the file cannot be measured (for example when it is missing), is larger
// than max_bytes, or cannot be opened. An existing empty file gives an empty string, so callers
// can tell it apart from a missing one.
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

// The temporary file sits beside the target, so the rename stays inside one folder and replaces
// the target in one step. O_TRUNC clears any leftover from an earlier failed write.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path temporary = file.string() + ".tmp";
  UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) {
    return false;
  }
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. A return of
  // 0 counts as failure so the loop cannot spin forever.
  while (done < bytes.size()) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename makes the name point at it. Otherwise a crash
  // could leave the target name on an empty or partial file.
  if (fsync(fd.get()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // The descriptor is closed before the rename, so the new file is complete and released when it
  // takes the name.
  fd.reset();
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Replacing a file needs write access to its folder, to create the temporary file and rename it.
// When the file already exists, write access to the file itself is also required.
bool CanReplaceFile(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    return access(file.c_str(), W_OK) == 0 && access(file.parent_path().c_str(), W_OK) == 0;
  }
  return access(file.parent_path().c_str(), W_OK) == 0;
}

bool ModifyFileLocked(const std::filesystem::path& file, std::uintmax_t max_bytes,
                      const std::function<bool(std::string&)>& change) {
  // The lock is taken on a separate ".lock" file because the target is replaced by rename, and a
  // lock on the target would stay on the old file. flock blocks until other writers are done, and
  // the lock is released when the descriptor closes on return.
  UniqueFd lock(open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock || flock(lock.get(), LOCK_EX) != 0) {
    return false;
  }
  // A missing, unreadable or oversized file reaches change as empty text.
  std::string contents = ReadFileLimited(file, max_bytes).value_or(std::string());
  // When change declines, nothing is written and the file stays as it was.
  if (!change(contents)) {
    return false;
  }
  return WriteFileAtomically(file, contents);
}

}  // namespace platform
