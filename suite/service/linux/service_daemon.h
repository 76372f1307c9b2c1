#pragma once
// vmsyssvr, the service daemon: programs register a window through the client library
// (VEMOSERVICE.so); when the level item changes outside those programs (the firmware's own
// hot key, another tool, a change of the simulated board by another process), the daemon tells
// every registered client, and the client posts UM_SERVICE_EVENT to its window.
//
// What it reports and to whom is ServiceLogic's (service_logic.h); this is its Linux
// transport and wait loop.
//
// The socket lives in the user's runtime folder, which must belong to the user and be closed
// to others; only processes of the same user are served. One daemon runs per runtime folder
// (a lock file beside the socket).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/linux/unique_fd.h"
#include "platform/core/types.h"
#include "platform/kernel32/accept_limits.h"
#include "suite/service/linux/level_watch.h"
#include "suite/service/linux/local_socket.h"
#include "suite/service/service_logic.h"
#include "suite/vmacpi/backend.h"

namespace vemoservice {

class ServiceDaemon {
 public:
  using Log = std::function<void(const std::string&)>;
  enum class StartResult { Started, AlreadyRunning, Failed };

  // socket: where to listen (ServiceSocketPath() for the real daemon).
  ServiceDaemon(std::filesystem::path socket, Log log);
  ~ServiceDaemon();
  ServiceDaemon(const ServiceDaemon&) = delete;
  ServiceDaemon& operator=(const ServiceDaemon&) = delete;

  // Takes the lock, finds the level item (the first item of group 15 whose item number is 1)
  // and watches it (its files, and the messages of a backend that has them), and listens. The
  // reasons of a failure go to the log.
  StartResult Start(std::unique_ptr<vmacpi::Backend> backend);
  // While the board has no level item, the backend is opened again every kReopenMs with
  // this (the settings as they are then): a profile driver loaded after the daemon started, or
  // a power-profile service started later, is watched from then on.
  using Reopen = std::function<std::unique_ptr<vmacpi::Backend>()>;
  static constexpr int kReopenMs = 2000;
  void SetReopen(Reopen reopen) { reopen_ = std::move(reopen); }
  // Serves until Stop() is called.
  void Run();
  // Ends Run; safe from any thread and from a signal handler.
  void Stop();

 private:
  struct Connection : ClientConnection {
    Connection(platform::UniqueFd socket, const Peer& client)
        : ClientConnection(static_cast<std::uint32_t>(client.pid)), fd(std::move(socket)) {}
    bool Send(std::string_view bytes) override { return SendAll(fd.get(), bytes); }
    platform::UniqueFd fd;
  };

  // Watches the level item of the board logic_ holds.
  void Watch(const std::vector<vmacpi::ValueWatch>& watches);
  // How long poll may wait at tick now, in milliseconds (-1: without end).
  int PollTimeout(const vmacpi::Backend::Wait& wait, platform::DWORD now) const;
  void ReopenWhenDue();
  void Accept(platform::DWORD now);
  // False when the connection is to be closed.
  bool Serve(Connection& connection);
  void Say(const std::string& line) const { logic_.Say(line); }

  std::filesystem::path socket_;
  ServiceLogic logic_;
  platform::UniqueFd lock_;
  platform::UniqueFd listener_;
  platform::UniqueFd wake_;  // eventfd that Stop writes
  LevelWatch watch_;
  bool watching_ = false;
  bool messages_ = false;  // the backend's messages are watched
  Reopen reopen_;
  platform::DWORD next_reopen_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
  platform::AcceptPause pause_;
  bool listening_ = false;
};

}  // namespace vemoservice
