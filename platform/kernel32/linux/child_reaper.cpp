#include "platform/kernel32/linux/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/core/no_destructor.h"

namespace platform::linux_detail {
namespace {

// Collects the child if it has ended. True when it is gone: reaped now, or no longer a child
// of this process (someone else reaped it).
bool CollectIfEnded(pid_t pid) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  return result != 0;
}

void WakeReaper(const UniqueFd& wake) {
  if (wake) {
    const std::uint64_t one = 1;
    while (write(wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

// Stops the process-wide reaper's thread when the process exits.
struct ReaperThreadStop {
  ChildReaper& reaper;
  ~ReaperThreadStop() { reaper.Stop(); }
};

}  // namespace

ChildReaper::ChildReaper(std::chrono::milliseconds period)
    : period_(period), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildReaper::~ChildReaper() {
  Stop();
}

void ChildReaper::Adopt(pid_t pid, UniqueFd pidfd) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      CollectIfEnded(pid);
      return;
    }
    children_.push_back(Child{pid, std::move(pidfd)});
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread(&ChildReaper::Run, this);
      } catch (const std::system_error&) {
        // No thread can be made now: the child waits in the list for the next Adopt.
        return;
      }
    }
  }
  WakeReaper(wake_);
}

void ChildReaper::Stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  WakeReaper(wake_);
  if (thread.joinable()) {
    thread.join();
  }
}

std::size_t ChildReaper::Waiting() const {
  std::lock_guard lock(mutex_);
  return children_.size();
}

void ChildReaper::ReapEnded() {
  std::erase_if(children_, [](const Child& child) { return CollectIfEnded(child.pid); });
}

void ChildReaper::Run() {
  std::vector<pollfd> waits;
  std::vector<pid_t> polled;  // the child of each pidfd in waits, in the same order
  bool poll_failed = false;
  for (;;) {
    waits.clear();
    polled.clear();
    if (wake_) {
      waits.push_back(pollfd{wake_.get(), POLLIN, 0});
    }
    const std::size_t first_child = waits.size();
    bool look_every_period = !wake_ || poll_failed;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      ReapEnded();
      // Only this thread removes children or closes their pidfds, so the descriptors stay
      // open while it polls them without the lock.
      for (const Child& child : children_) {
        if (child.pidfd && !poll_failed) {
          waits.push_back(pollfd{child.pidfd.get(), POLLIN, 0});
          polled.push_back(child.pid);
        } else {
          look_every_period = true;
        }
      }
    }
    const int limit = look_every_period ? static_cast<int>(period_.count()) : -1;
    const int ready = poll(waits.data(), waits.size(), limit);
    // After a failure other than a signal (no memory for the poll), the next round waits a
    // period on the wake-up alone rather than failing again at once.
    poll_failed = ready < 0 && errno != EINTR;
    if (ready <= 0) {
      continue;
    }
    if (wake_ && (waits.front().revents & POLLIN)) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto taken = read(wake_.get(), &count, sizeof count);
    }
    // A child whose pidfd says it ended is reaped now. One that is still not waitable then (a
    // debugger holds it) or whose pidfd poll refuses is looked at every period from then on,
    // so that the thread never spins on a descriptor that stays ready.
    std::lock_guard lock(mutex_);
    for (std::size_t i = first_child; i < waits.size(); ++i) {
      if (waits[i].revents == 0) {
        continue;
      }
      const pid_t pid = polled[i - first_child];
      const auto child = std::find_if(children_.begin(), children_.end(),
                                      [pid](const Child& each) { return each.pid == pid; });
      if (child == children_.end()) {
        continue;
      }
      if (CollectIfEnded(pid)) {
        children_.erase(child);
      } else {
        child->pidfd.reset();
      }
    }
  }
}

void ReapWhenEnded(pid_t pid, UniqueFd pidfd) {
  // The reaper itself is never destroyed: a handle may still be closed while the process
  // exits, by a thread that still runs or by another static object's destructor, after the
  // stop below. Its thread is stopped and joined when the process exits, so that it never runs
  // on while the process takes its libraries down. Children still running then are reaped by
  // init once the process has ended; a child handed over after the stop is reaped only if it
  // has already ended.
  static NoDestructor<ChildReaper> reaper;
  static ReaperThreadStop stop{reaper.get()};
  reaper.get().Adopt(pid, std::move(pidfd));
}

}  // namespace platform::linux_detail
