// The service client's transport on Linux: the daemon's Unix socket, poll and an eventfd.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/linux/unique_fd.h"
#include "platform/kernel32/runtime_folder.h"
#include "suite/service/linux/local_socket.h"
#include "suite/service/service_link.h"

namespace vemoservice {
namespace {

// Wraps the connected non-blocking socket that ConnectToService returns.
class SocketLink final : public ServiceLink {
 public:
  explicit SocketLink(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.get(); }

  bool Send(std::string_view bytes) override { return SendAll(fd_.get(), bytes); }

  // Drains the socket until EAGAIN. On end of stream or an error it returns false, but bytes read
  // earlier in the call are already in out for the caller to use.
  bool ReadAvailable(std::string& out) override {
    char bytes[1024];
    for (;;) {
      const ssize_t n = read(fd_.get(), bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return true;
      }
      if (n <= 0) {
        return false;
      }
      out.append(bytes, static_cast<std::size_t>(n));
    }
  }

 private:
  platform::UniqueFd fd_;
};

class PollWaiter final : public LinkWaiter {
 public:
  PollWaiter() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  bool Valid() const override { return static_cast<bool>(wake_); }

  void Wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_.get(), &one, sizeof one);
  }

  // Every link must be a SocketLink, since its descriptor is taken through static_cast. The links
  // come first in the order given and the wake descriptor last, so ready[i] matches links[i]. A
  // timeout leaves every ready false.
  Result Wait(std::span<ServiceLink* const> links, bool wakeable, int timeout_ms) override {
    std::vector<pollfd> fds;
    for (ServiceLink* link : links) {
      fds.push_back({static_cast<SocketLink*>(link)->fd(), POLLIN, 0});
    }
    if (wakeable) {
      fds.push_back({wake_.get(), POLLIN, 0});
    }
    Result result;
    int ready;
    do {
      ready = poll(fds.data(), fds.size(), timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
      result.failed = true;
      return result;
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
      result.ready.push_back(fds[i].revents != 0);
    }
    // Reading the eventfd resets its counter, so one Wake ends one wait. A wait that is not
    // wakeable leaves the count for a later wakeable one.
    if (wakeable && fds.back().revents) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t ignored = read(wake_.get(), &count, sizeof count);
      result.woken = true;
    }
    return result;
  }

 private:
  platform::UniqueFd wake_;
};

}  // namespace

// The lambda runs on each connection attempt. It gives null when the runtime folder check fails or
// nothing of this user listens.
Connector DaemonConnector() {
  return []() -> std::unique_ptr<ServiceLink> {
    // A runtime folder that may not be used is not connected to either (its check says why).
    if (!platform::RuntimeFolder()) {
      return nullptr;
    }
    platform::UniqueFd fd = ConnectToService(ServiceSocketPath());
    if (!fd) {
      return nullptr;
    }
    return std::make_unique<SocketLink>(std::move(fd));
  };
}

std::unique_ptr<LinkWaiter> MakeLinkWaiter() {
  return std::make_unique<PollWaiter>();
}

}  // namespace vemoservice
