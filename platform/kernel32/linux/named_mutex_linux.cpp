// Named mutexes on Linux: an exclusive flock on a file named after the mutex in the user's
// runtime folder. The kernel drops the lock when the holder ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/text.h"
#include "platform/kernel32/named_mutex.h"
#include "platform/kernel32/runtime_folder.h"

namespace platform {
namespace {

// The mutex name as a file name: characters that cannot stand in one are replaced by '_'.
std::string FileNameFor(std::wstring_view name) {
  std::string file = "mutex-";
  for (const char c : WideToUtf8(name)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    file.push_back(plain ? c : '_');
  }
  return file + ".lock";
}

}  // namespace

NamedMutex::NamedMutex(std::wstring_view name) {
  // A runtime folder that may not be used leaves the mutex invalid, as a failed CreateMutexW
  // does; the folder's check has said why.
  const std::optional<std::filesystem::path> folder = RuntimeFolder();
  if (!folder) {
    return;
  }
  const std::filesystem::path file = *folder / FileNameFor(name);
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return;
  }
  handle_ = fd;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  already_exists_ = result != 0;
}

NamedMutex::~NamedMutex() {
  if (handle_ != -1) {
    close(static_cast<int>(handle_));
  }
}

}  // namespace platform
