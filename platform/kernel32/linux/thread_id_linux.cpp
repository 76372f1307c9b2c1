// Thread and process ids on Linux: the kernel's thread id (gettid) and process id.
#include <unistd.h>

#include "platform/user32/window.h"

namespace platform {

// Not cached: a child made by fork must not answer with its parent's thread id.
DWORD GetCurrentThreadId() {
  return static_cast<DWORD>(::gettid());
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(::getpid());
}

}  // namespace platform
