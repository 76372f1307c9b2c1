#pragma once
// An exclusive lock on a lock file, held while the object lives: flock on Linux, LockFileEx on
// Windows. Every process that locks the same file this way waits for the others. A lock file
// that is a link is refused, never created or locked through it.
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

class ExclusiveFileLock {
 public:
  // Creates the lock file when it is missing and waits for the lock.
  explicit ExclusiveFileLock(const std::filesystem::path& lock_file);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  bool held() const { return held_; }
  // Why the lock is not held.
  const std::string& problem() const { return problem_; }

 private:
  std::intptr_t file_ = -1;  // a descriptor on Linux, a HANDLE on Windows; -1: none
  bool held_ = false;
  std::string problem_;
};

}  // namespace platform
