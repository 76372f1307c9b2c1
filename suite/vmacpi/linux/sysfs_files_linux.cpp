#include "suite/vmacpi/sysfs_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/core/linux/unique_fd.h"

namespace vmacpi {
namespace {

using platform::UniqueFd;

// Reads at most max_bytes + 1 bytes from the start (sysfs reports a page as the size of every
// attribute, so the size is not asked first).
std::optional<std::string> ReadAll(int fd, std::size_t max_bytes) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::nullopt;
    }
    if (n == 0) {
      return bytes;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (bytes.size() > max_bytes) {
      return std::nullopt;
    }
  }
}

bool WriteOnce(int fd, std::string_view bytes) {
  ssize_t n;
  do {
    n = write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  return n >= 0 && static_cast<std::size_t>(n) == bytes.size();
}

class RealSysfsFiles final : public FileSystemFolders {
 public:
  std::optional<std::string> Read(const std::filesystem::path& file) override {
    UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
      return std::nullopt;
    }
    return ReadAll(fd.get(), kMaxAttributeFileBytes);
  }

  WriteResult Write(const std::filesystem::path& file, std::string_view bytes) override {
    // A plain file (a test tree) loses its contents when it is opened for writing; they are
    // put back when the write then fails, so that nothing is left half-written. A sysfs
    // attribute keeps its value when the kernel refuses a write.
    const std::optional<std::string> before = Read(file);
    UniqueFd fd(open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) {
      return errno == EACCES || errno == EPERM ? WriteResult::Denied : WriteResult::Failed;
    }
    if (WriteOnce(fd.get(), bytes)) {
      return WriteResult::Done;
    }
    const int error = errno;
    struct stat status {};
    if (before && fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        lseek(fd.get(), 0, SEEK_SET) == 0 && ftruncate(fd.get(), 0) == 0) {
      WriteOnce(fd.get(), *before);
    }
    return error == EACCES || error == EPERM ? WriteResult::Denied : WriteResult::Failed;
  }
};

}  // namespace

std::unique_ptr<SysfsFiles> MakeSysfsFiles() {
  return std::make_unique<RealSysfsFiles>();
}

}  // namespace vmacpi
