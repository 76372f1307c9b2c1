#pragma once
// Named mutexes (CreateMutexW) for the single-instance rule: one per name in the user's
// session. On Windows it is the kernel's named mutex itself. On Linux a named mutex is an flock
// lock on a file in the user's runtime folder (runtime_folder.h; a folder that may not be used
// leaves the mutex invalid). The lock lasts as long as the NamedMutex object, so it ends with the process.
#include <cstdint>
#include <string_view>

#include "platform/core/api.h"

namespace platform {

class PLATFORM_API NamedMutex {
 public:
  // Creates or opens the mutex. AlreadyExists() is true when another holder has it, which is
  // what GetLastError() == ERROR_ALREADY_EXISTS tells on Windows.
  explicit NamedMutex(std::wstring_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool AlreadyExists() const { return already_exists_; }
  // False when the lock file could not be made at all (the caller treats it like Windows
  // treats a failed CreateMutexW).
  bool Valid() const { return handle_ != -1; }

 private:
  // The lock file's descriptor on Linux, the mutex handle on Windows; -1 when there is none.
  std::intptr_t handle_ = -1;
  bool already_exists_ = false;
};

}  // namespace platform
