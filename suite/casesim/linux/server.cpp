#include "suite/casesim/linux/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>

#include "platform/hid/casesim/linux/casesim_socket.h"
#include "platform/kernel32/prefix.h"

namespace casesim {
namespace {

// The folder must belong to this user and be closed to others, so nobody else can put a
// socket of their own in its place.
bool PrivateFolder(const std::filesystem::path& folder, std::string& error) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = "the folder " + folder.string() + " does not exist";
    return false;
  }
  if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = "the folder " + folder.string() +
            " is not private (it must belong to you and be writable by nobody else)";
    return false;
  }
  return true;
}

struct Connection {
  platform::UniqueFd fd;
  Session session;
};

}  // namespace

Server::Server(std::filesystem::path path, platform::UniqueFd listener, SimulatedHid& bus)
    : path_(std::move(path)), listener_(std::move(listener)), bus_(bus) {}

Server::~Server() {
  listener_.reset();
  unlink(path_.c_str());
}

std::unique_ptr<Server> Server::Listen(const std::filesystem::path& path, SimulatedHid& bus,
                                       std::string& error) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  if (folder == platform::RuntimeFolder()) {
    platform::EnsurePrivateFolder(folder);
  }
  if (!PrivateFolder(folder, error)) {
    return nullptr;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string native = path.string();
  if (native.size() >= sizeof address.sun_path) {
    error = "the socket path is too long: " + native;
    return nullptr;
  }
  std::memcpy(address.sun_path, native.data(), native.size());

  struct stat existing {};
  if (lstat(native.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      error = native + " exists and is not a socket";
      return nullptr;
    }
    if (platform::ConnectCaseSim(path)) {
      error = "another casesim already serves " + native;
      return nullptr;
    }
    unlink(native.c_str());
  }
  platform::UniqueFd listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  const mode_t old_mask = umask(0077);
  const bool bound = listener && bind(listener.get(), reinterpret_cast<const sockaddr*>(&address),
                                      sizeof address) == 0;
  umask(old_mask);
  if (!bound || listen(listener.get(), 16) != 0) {
    error = "cannot listen on " + native + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<Server>(new Server(path, std::move(listener), bus));
}

void Server::Run(const std::atomic<bool>& stop, Session::Notes note) {
  std::list<Connection> connections;
  bool quit = false;
  while (!quit && !stop.load()) {
    std::vector<pollfd> watched{{listener_.get(), POLLIN, 0}};
    std::vector<std::list<Connection>::iterator> owners;
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      watched.push_back({it->fd.get(), POLLIN, 0});
      owners.push_back(it);
    }
    if (poll(watched.data(), watched.size(), 200) <= 0) {
      continue;  // a timeout or a signal: look at stop again
    }
    for (std::size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].revents == 0) {
        continue;
      }
      Connection& connection = *owners[i - 1];
      bool keep = false;
      if ((watched[i].revents & POLLIN) != 0) {
        if (const std::optional<std::vector<BYTE>> packet =
                platform::ReceivePacket(connection.fd.get())) {
          const std::optional<std::vector<BYTE>> reply = connection.session.Handle(*packet);
          keep = reply && platform::SendPacket(connection.fd.get(), *reply);
          quit = quit || connection.session.quit_requested();
        }
      }
      if (!keep) {
        connections.erase(owners[i - 1]);
      }
    }
    if ((watched[0].revents & POLLIN) != 0) {
      platform::UniqueFd accepted(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (accepted && platform::PeerIsSameUser(accepted.get())) {
        // A client that stops reading must not stall the others for long.
        const timeval timeout{2, 0};
        setsockopt(accepted.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        connections.push_back({std::move(accepted), Session(bus_, note)});
      }
    }
  }
}

}  // namespace casesim
