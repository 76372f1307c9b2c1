// Small files on Linux: write to a new temporary file, fsync, rename; flock for
// read-modify-write.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/core/linux/unique_fd.h"
#include "platform/kernel32/file_lock.h"
#include "platform/kernel32/small_files.h"

namespace platform {
namespace {

// ELOOP is what an O_NOFOLLOW open reports when the last component of the path is a symbolic link.
std::string Errno(int error) {
  return error == ELOOP ? std::string("it is a link") : std::string(std::strerror(error));
}

// write may take only part of the bytes, so the rest is written in a loop. EINTR retries. A result
// of 0 counts as failure so the loop cannot spin forever.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A name beside file that nobody can guess in advance, so that nobody can have put a link or
// a file of theirs there first.
std::filesystem::path TemporaryName(const std::filesystem::path& file) {
  // Seeded once per thread from random_device, so threads never share the generator's state.
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  // 64 random bits as 16 hex digits: "data.ini" becomes "data.ini.tmp-" followed by 16 hex digits.
  std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(random()));
  return file.string() + suffix;
}

// A new file beside the one it will replace, made without following any link.
struct Temporary {
  std::filesystem::path path;
  UniqueFd fd;
};

Temporary MakeTemporary(const std::filesystem::path& file) {
  Temporary temporary;
  // Up to 16 names are tried. Only EEXIST, a name already taken, leads to another try. Any other
  // error stops with fd empty and errno from the last open.
  for (int attempt = 0; attempt < 16 && !temporary.fd; ++attempt) {
    temporary.path = TemporaryName(file);
    temporary.fd = UniqueFd(
        open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!temporary.fd && errno != EEXIST) {
      break;
    }
  }
  return temporary;
}

// Flushes the temporary file and renames it over file; removes it when that fails.
bool Commit(Temporary& temporary, const std::filesystem::path& file, int& error) {
  // The data reaches the disk before the rename, so the name never points to a file whose contents
  // are still unwritten.
  if (fsync(temporary.fd.get()) != 0) {
    error = errno;
    unlink(temporary.path.c_str());
    return false;
  }
  temporary.fd.reset();
  // The temporary file sits in the same folder as file, so rename replaces file in one step.
  if (std::rename(temporary.path.c_str(), file.c_str()) != 0) {
    error = errno;
    unlink(temporary.path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* problem) {
  const auto fail = [&](const std::string& what, int error) {
    if (problem) {
      *problem = file.string() + " cannot be written (" + what + ": " + Errno(error) + ")";
    }
    return false;
  };
  // The file's mode and group carry over to the new one; a new file is the user's alone.
  struct stat existing {};
  // lstat does not follow links, so a link or a non-regular file at that name counts as nothing to
  // replace, and no mode carries over.
  const bool replaces = lstat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  Temporary temporary = MakeTemporary(file);
  if (!temporary.fd) {
    return fail("a temporary file", errno);
  }
  if (replaces) {
    // The group is changed only when it differs from the process's effective group. A failed
    // fchown is ignored.
    if (existing.st_gid != getegid()) {
      [[maybe_unused]] const int ignored =
          fchown(temporary.fd.get(), static_cast<uid_t>(-1), existing.st_gid);
    }
    // 07777 keeps the permission bits together with the setuid, setgid and sticky bits.
    fchmod(temporary.fd.get(), existing.st_mode & 07777);
  }
  if (!WriteAll(temporary.fd.get(), bytes)) {
    // errno is saved before unlink, which may overwrite it.
    const int error = errno;
    unlink(temporary.path.c_str());
    return fail("writing", error);
  }
  int error = 0;
  // fail always returns false, so a failed Commit yields false together with the message.
  return Commit(temporary, file, error) || fail("replacing", error);
}

bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& file) {
  const UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  // The source must open and be a regular file.
  if (!in || fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  Temporary temporary = MakeTemporary(file);
  if (!temporary.fd) {
    return false;
  }
  // Only the permission bits 0777 are copied from the source.
  fchmod(temporary.fd.get(), status.st_mode & 0777);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A read error or a failed write removes the temporary file. n == 0 is end of file.
    if (n < 0 || (n > 0 && !WriteAll(temporary.fd.get(),
                                     std::string_view(buffer, static_cast<std::size_t>(n))))) {
      unlink(temporary.path.c_str());
      return false;
    }
    if (n == 0) {
      break;
    }
  }
  int error = 0;
  return Commit(temporary, file, error);
}

bool CanReplaceFile(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    // Replacing by rename needs write access to the folder; an existing file must also be writable
    // itself.
    return access(file.c_str(), W_OK) == 0 && access(file.parent_path().c_str(), W_OK) == 0;
  }
  return access(file.parent_path().c_str(), W_OK) == 0;
}

bool AppendToFile(const std::filesystem::path& file, std::string_view text) {
  // O_APPEND puts every write at the end. The file is created with mode 0600, and a link at that
  // name makes the open fail.
  const UniqueFd fd(
      open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  return fd && WriteAll(fd.get(), text);
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lock_file)
    : file_(open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  if (file_ < 0) {
    problem_ = Errno(errno);
    return;
  }
  int result;
  do {
    // Blocks until the lock is granted, retrying when a signal cuts the wait short.
    result = flock(static_cast<int>(file_), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  held_ = result == 0;
  if (!held_) {
    problem_ = Errno(errno);
  }
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (file_ >= 0) {
    // Closing the descriptor releases the flock.
    close(static_cast<int>(file_));  // lets the lock go
  }
}

}  // namespace platform
