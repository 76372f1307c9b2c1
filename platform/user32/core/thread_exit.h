#pragma once
// Work that runs when a thread ends: the window core closes the queue and windows of a thread
// that ends without destroying them. Each entry belongs to an owner and runs only while the
// owner still exists; entries of owners that are gone are dropped as new ones come.
//
// On Linux the list is a thread_local object. On Windows it hangs in a fiber-local slot whose
// callback the system runs at every thread's end
// (platform/user32/core/win32/thread_exit_win32.cpp): the thread_local destructors of MinGW's C++
// runtime run after its threads library has let go of the ending thread, when a mutex can no longer
// be locked.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::winsys {

class ThreadExitList {
 public:
  ThreadExitList() = default;
  ~ThreadExitList();
  ThreadExitList(const ThreadExitList&) = delete;
  ThreadExitList& operator=(const ThreadExitList&) = delete;

  void Add(std::weak_ptr<void> owner, std::function<void()> run);

 private:
  std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> entries_;
};

// The calling thread's list.
ThreadExitList& ThisThreadExitList();

}  // namespace platform::winsys
