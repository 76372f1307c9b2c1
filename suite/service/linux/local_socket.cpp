#include "suite/service/linux/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel32/runtime_folder.h"

namespace vemoservice {

std::filesystem::path ServiceSocketPath() {
  return platform::RuntimeFolder().value_or(platform::RuntimeFolderPath()) / "vmsyssvr.socket";
}

std::filesystem::path ServiceLockPath(const std::filesystem::path& socket) {
  return socket.string() + ".lock";
}

std::optional<Peer> PeerOf(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return std::nullopt;
  }
  return Peer{credentials.pid, credentials.uid};
}

bool IsSameUser(const Peer& peer) {
  return peer.uid == geteuid();
}

platform::UniqueFd ConnectToService(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.size() >= sizeof address.sun_path) {
    return {};
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd || connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {};
  }
  const auto peer = PeerOf(fd.get());
  if (!peer || !IsSameUser(*peer)) {
    return {};
  }
  return fd;
}

bool SendAll(int fd, std::string_view bytes) {
  ssize_t sent;
  do {
    sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  return sent >= 0 && static_cast<std::size_t>(sent) == bytes.size();
}

bool WaitReadable(int fd, int abort_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {abort_fd, POLLIN, 0}};
  const nfds_t count = abort_fd >= 0 ? 2 : 1;
  int ready;
  do {
    ready = poll(fds, count, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && fds[0].revents != 0 && (count == 1 || fds[1].revents == 0);
}

}  // namespace vemoservice
