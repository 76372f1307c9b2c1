#pragma once
// The casesim process's socket: a SOCK_SEQPACKET UNIX socket, served from one thread.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/linux/unique_fd.h"
#include "platform/core/types.h"
#include "suite/casesim/session.h"

namespace casesim {

class Server {
 public:
  // Connections beyond this many are closed as soon as they are accepted.
  static constexpr std::size_t kMaxConnections = 32;
  // A connection that sends no request for this long is dropped (HidLink connects for each
  // command and leaves at once).
  static constexpr platform::DWORD kIdleLimitMs = 30000;

  // Binds the socket. Null, with the reason in error, when the socket's folder is not the
  // user's own private folder, the path is taken by something that is not a socket, or
  // another casesim already serves it. A stale socket file is replaced.
  static std::unique_ptr<Server> Listen(const std::filesystem::path& path, SimulatedHid& bus,
                                        std::string& error);
  ~Server();  // removes the socket file
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves until a Quit request, or until stop is set (checked at least every 200 ms).
  // Connections from other users are closed at once. When accepting fails for want of
  // resources (no file descriptors left), new connections wait in the queue for a pause
  // (platform/accept_limits.h), noted each time, rather than being tried again at once.
  void Run(const std::atomic<bool>& stop, Session::Notes note);

 private:
  Server(std::filesystem::path path, platform::UniqueFd listener, SimulatedHid& bus);
  std::filesystem::path path_;
  platform::UniqueFd listener_;
  SimulatedHid& bus_;
};

}  // namespace casesim
