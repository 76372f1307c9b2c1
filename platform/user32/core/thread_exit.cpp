/*
 * The list runs its entries when destroyed, each only if its owner can still be locked; that lock
 * keeps the owner alive during the run.
 */
#include "platform/user32/core/thread_exit.h"

namespace platform::winsys {

ThreadExitList::~ThreadExitList() {
  for (const auto& [owner, run] : entries_) {
    if (const auto alive = owner.lock()) {
      run();
    }
  }
}

void ThreadExitList::Add(std::weak_ptr<void> owner, std::function<void()> run) {
  std::erase_if(entries_, [](const auto& entry) { return entry.first.expired(); });
  entries_.emplace_back(std::move(owner), std::move(run));
}

#if !defined(_WIN32)
ThreadExitList& ThisThreadExitList() {
  thread_local ThreadExitList list;
  return list;
}
#endif

}  // namespace platform::winsys
