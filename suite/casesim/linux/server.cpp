/*
 * Serves the simulator over a SOCK_SEQPACKET UNIX socket from one thread using poll. Listen checks
 * that the socket's folder is private, replaces a stale socket file and binds under an owner-only
 * umask. The destructor closes the listener and removes the socket file. Run keeps a list of
 * connections, each with its own Session over the shared bus and an idle deadline, and polls them
 * together with the listener. Each packet goes to its connection's session, and the reply goes
 * back on the same socket. Accept failures caused by lack of resources pause accepting through
 * AcceptPause.
 */
#include "suite/casesim/linux/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "platform/hid/casesim/linux/casesim_socket.h"
#include "platform/kernel32/accept_limits.h"
#include "platform/kernel32/clock.h"
#include "platform/kernel32/runtime_folder.h"

namespace casesim {
namespace {

// One client: its socket, its session (open device, quit flag) and its idle deadline, which is
// refreshed on every packet received.
struct Connection {
  platform::UniqueFd fd;
  Session session;
  platform::IdleDeadline idle;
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
  if (path.empty()) {  // no socket named, and no runtime folder that may be used
    std::string problem;
    // An empty path with a usable runtime folder only means none was named; otherwise the folder's
    // own problem is reported.
    error = platform::RuntimeFolder(&problem) ? "no socket path" : problem;
    return nullptr;
  }
  // The folder must belong to this user and be closed to others, so nobody else can put a
  // socket of their own in its place.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  if (folder == platform::RuntimeFolderPath()) {
    platform::RuntimeFolder();  // made when missing
  }
  if (const std::optional<std::string> problem = platform::PrivateFolderProblem(folder)) {
    error = "the socket's folder is not private: " + *problem;
    return nullptr;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string native = path.string();
  // sun_path also needs room for the terminating zero, hence >=; the zero-initialised address
  // supplies that zero after the memcpy.
  if (native.size() >= sizeof address.sun_path) {
    error = "the socket path is too long: " + native;
    return nullptr;
  }
  std::memcpy(address.sun_path, native.data(), native.size());

  struct stat existing {};
  // lstat does not follow symbolic links, so a link at the path counts as "not a socket" and is
  // refused.
  if (lstat(native.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      error = native + " exists and is not a socket";
      return nullptr;
    }
    // A socket that still accepts connections has a live server behind it; only one that refuses
    // connections is treated as stale and unlinked.
    if (platform::ConnectCaseSim(path)) {
      error = "another casesim already serves " + native;
      return nullptr;
    }
    unlink(native.c_str());
  }
  platform::UniqueFd listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  // With umask 0077 during bind the socket file is created owner-only; the old mask is restored
  // whether or not bind succeeded.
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
  // After this, note can be called without checking it for null.
  note = NotesOrSilence(std::move(note));
  // The longest wait between two looks at stop.
  constexpr platform::DWORD kLongestWaitMs = 200;
  std::list<Connection> connections;
  platform::AcceptPause pause;
  bool quit = false;
  while (!quit && !stop.load()) {
    platform::DWORD now = platform::GetTickCount();
    platform::DWORD wait = kLongestWaitMs;
    // Expired connections are dropped before polling, and the wait shrinks to the nearest
    // deadline. A connection with 50 ms left makes the wait 50 instead of 200.
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->idle.Expired(now)) {
        note("dropped a connection idle for " + std::to_string(kIdleLimitMs / 1000) + " s");
        it = connections.erase(it);
        continue;
      }
      wait = std::min(wait, it->idle.Remaining(now));
      ++it;
    }
    const bool accepting = !pause.Paused(now);
    if (!accepting) {
      wait = std::min(wait, pause.Remaining(now));
    }
    std::vector<pollfd> watched;
    // owners[i] is the connection of watched[i]; the listener, when present, is the last entry of
    // watched and has no owner.
    std::vector<std::list<Connection>::iterator> owners;
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      watched.push_back({it->fd.get(), POLLIN, 0});
      owners.push_back(it);
    }
    // While paused the listener is left out: it stays ready and would end every wait at once.
    if (accepting) {
      watched.push_back({listener_.get(), POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(),
             static_cast<int>(std::max<platform::DWORD>(wait, 1))) <= 0) {
      continue;  // a timeout or a signal: look at stop and the times again
    }
    // Time is read again after the wait, so Touch and the accept pause use the moment the events
    // arrived.
    now = platform::GetTickCount();
    for (std::size_t i = 0; i < owners.size(); ++i) {
      if (watched[i].revents == 0) {
        continue;
      }
      Connection& connection = *owners[i];
      // keep stays false on hangup or error without input, on a failed receive, on a malformed
      // request and on a failed send; any of these closes the connection.
      bool keep = false;
      if ((watched[i].revents & POLLIN) != 0) {
        if (const std::optional<std::vector<BYTE>> packet =
                platform::ReceivePacket(connection.fd.get())) {
          connection.idle.Touch(now);
          const std::optional<std::vector<BYTE>> reply = connection.session.Handle(*packet);
          keep = reply && platform::SendPacket(connection.fd.get(), *reply);
          // The quit flag only ends the loop after this round, so the quitting client still gets
          // its reply and other ready connections are still served.
          quit = quit || connection.session.quit_requested();
        }
      }
      if (!keep) {
        // Erasing from a std::list leaves the other iterators in owners valid.
        connections.erase(owners[i]);
      }
    }
    if (accepting && (watched.back().revents & POLLIN) != 0) {
      platform::UniqueFd accepted(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      // errno is saved right after accept4, before later calls can change it.
      const int error = errno;
      if (!accepted) {
        if (platform::AcceptMustPause(error)) {
          const platform::DWORD ms = pause.Failed(now);
          note(std::string("cannot accept a connection (") + std::strerror(error) +
               "): new connections wait " + std::to_string(ms) + " ms");
        }
        // Errors that do not call for a pause are simply dropped, and accepting is tried again on
        // the next round.
        continue;
      }
      // A successful accept ends any pause.
      pause.Succeeded();
      if (!platform::PeerIsSameUser(accepted.get())) {
        // Leaving the block closes the accepted socket, so a peer of another user is disconnected
        // at once.
        continue;
      }
      if (connections.size() >= kMaxConnections) {
        note("refused a connection: " + std::to_string(kMaxConnections) + " are open");
        continue;
      }
      // A client that stops reading must not stall the others for long.
      const timeval timeout{2, 0};
      setsockopt(accepted.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      // The new connection's idle deadline starts at now with kIdleLimitMs.
      connections.push_back({std::move(accepted), Session(bus_, note), {kIdleLimitMs, now}});
    }
  }
}

}  // namespace casesim
