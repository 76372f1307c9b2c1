#pragma once
// Reaping the children whose handles were closed before they ended. A child that has ended
// stays a zombie until its parent waits for it; once the program has closed the child's
// handle, nobody would, so the reaper takes the child over and waits for it on a thread of its
// own: it polls the children's pidfds, and looks again every period at the children for which
// no pidfd could be opened (pidfd_open missing or refused). Only the children it was given are
// waited for (never waitpid(-1)), so no other part of the program loses a child to it.
//
// The reaper owns its thread: it starts with the first child and is stopped and joined by
// Stop or the destructor. Children still running then are left alone; they are the program's
// children until it ends, and init reaps them after that.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/linux/unique_fd.h"

namespace platform::linux_detail {

class PLATFORM_API ChildReaper {
 public:
  static constexpr std::chrono::milliseconds kDefaultPeriod{250};

  // period: how often the children without a pidfd are looked at.
  explicit ChildReaper(std::chrono::milliseconds period = kDefaultPeriod);
  // Stop.
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Takes over a child of this process that nobody waits for any more: it is reaped as soon
  // as it ends (with pidfd empty, within a period of its end). After Stop, only a child that
  // has already ended is reaped, at once.
  void Adopt(pid_t pid, UniqueFd pidfd);
  // Stops the thread and waits for it. Children not yet ended stay unreaped.
  void Stop();
  // How many children are waited for.
  std::size_t Waiting() const;

 private:
  struct Child {
    pid_t pid;
    UniqueFd pidfd;  // empty: looked at every period
  };

  void Run();
  // Reaps the children that have ended (mutex_ held).
  void ReapEnded();

  const std::chrono::milliseconds period_;
  // Wakes the thread for a new child and for Stop (an eventfd; when it could not be made, the
  // thread looks every period instead).
  const UniqueFd wake_;
  mutable std::mutex mutex_;
  std::vector<Child> children_;
  bool stopping_ = false;
  std::thread thread_;
};

// Hands a child whose handle is closed to the process-wide reaper.
void ReapWhenEnded(pid_t pid, UniqueFd pidfd);

}  // namespace platform::linux_detail
