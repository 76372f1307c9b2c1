// The wake-up of a thread's queue on Linux: an eventfd that Wake writes and Wait polls, together
// with the thread's window system connection.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/core/linux/unique_fd.h"
#include "platform/user32/core/thread_queue.h"

namespace platform::winsys {

struct ThreadQueue::WakeChannel {
  UniqueFd fd{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

void ThreadQueue::WakeChannelDeleter::operator()(WakeChannel* channel) const {
  delete channel;
}

ThreadQueue::ThreadQueue(DWORD thread_id) : thread_id_(thread_id), wake_(new WakeChannel) {}

void ThreadQueue::Wake() {
  if (wake_->fd) {
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can fail here.
    [[maybe_unused]] const ssize_t written = ::write(wake_->fd.get(), &one, sizeof one);
  }
}

void ThreadQueue::Wait(int timeout_ms, std::initializer_list<int> extra_fds) {
  std::array<pollfd, 4> fds{};
  nfds_t count = 0;
  fds[count++] = {wake_->fd.get(), POLLIN, 0};
  for (const int fd : extra_fds) {
    if (fd >= 0 && count < fds.size()) {
      fds[count++] = {fd, POLLIN, 0};
    }
  }
  int result;
  do {
    result = ::poll(fds.data(), count, timeout_ms);
  } while (result < 0 && errno == EINTR);
  std::uint64_t drained;
  while (::read(wake_->fd.get(), &drained, sizeof drained) > 0) {
  }
}

}  // namespace platform::winsys
