// Small files on Linux: write to a temporary file, fsync, rename; flock for read-modify-write.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "platform/core/linux/unique_fd.h"
#include "platform/kernel32/file_lock.h"
#include "platform/kernel32/small_files.h"

namespace platform {

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path temporary = file.string() + ".tmp";
  UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd.get()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  fd.reset();
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool CanReplaceFile(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    return access(file.c_str(), W_OK) == 0 && access(file.parent_path().c_str(), W_OK) == 0;
  }
  return access(file.parent_path().c_str(), W_OK) == 0;
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lock_file)
    : file_(open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  held_ = file_ >= 0 && flock(static_cast<int>(file_), LOCK_EX) == 0;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (file_ >= 0) {
    close(static_cast<int>(file_));  // lets the lock go
  }
}

}  // namespace platform
