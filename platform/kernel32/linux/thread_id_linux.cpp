// Thread and process ids on Linux: the kernel's thread id (gettid) and process id.
#include <pthread.h>
#include <unistd.h>

#include "platform/user32/window.h"

namespace platform {
namespace {

// The thread id is asked for with every message poll, so each thread keeps its own after the
// first call. A child made by fork is a new thread with the forking thread's memory: it
// forgets the copy (the fork handler runs in the child's only thread, the forking one).
thread_local DWORD cached_thread_id = 0;

void ForgetThreadIdInChild() {
  cached_thread_id = 0;
}

}  // namespace

DWORD GetCurrentThreadId() {
  if (cached_thread_id == 0) {
    [[maybe_unused]] static const int registered =
        pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild);
    cached_thread_id = static_cast<DWORD>(::gettid());
  }
  return cached_thread_id;
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(::getpid());
}

}  // namespace platform
