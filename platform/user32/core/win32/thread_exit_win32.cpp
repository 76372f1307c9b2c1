// The list of work for a thread's end on Windows: kept in a fiber-local slot, whose callback
// Windows runs when the thread ends, while the thread and its C++ runtime are still whole.
#include <memory>

#include "platform/user32/core/thread_exit.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform::winsys {
namespace {

void WINAPI RunAtThreadEnd(void* list) {
  std::unique_ptr<ThreadExitList> owned(static_cast<ThreadExitList*>(list));
}

::DWORD Slot() {
  static const ::DWORD slot = ::FlsAlloc(&RunAtThreadEnd);
  return slot;
}

}  // namespace

ThreadExitList& ThisThreadExitList() {
  if (auto* list = static_cast<ThreadExitList*>(::FlsGetValue(Slot()))) {
    return *list;
  }
  auto list = std::make_unique<ThreadExitList>();
  ::FlsSetValue(Slot(), list.get());
  return *list.release();
}

}  // namespace platform::winsys
