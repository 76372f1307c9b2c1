#pragma once
// vmsyssvr, the service daemon: programs register a window through the client library
// (VEMOSERVICE.so); when the level item changes outside those programs (the firmware's own
// hot key, another tool, a change of the simulated board by another process), the daemon tells
// every registered client, and the client posts UM_SERVICE_EVENT to its window.
//
// Changes the registered programs made themselves are not reported back: the ACPI channel
// notes every write with the writer's process (vmacpi/write_record.h), and a change is taken
// for a program's own when the note names the process of a registered connection (its
// SO_PEERCRED), the level item and the value now current, is younger than
// kOwnWriteWindowMs, and was not used for an earlier change.
//
// The socket lives in the user's runtime folder, which must belong to the user and be closed
// to others; only processes of the same user are served. One daemon runs per runtime folder
// (a lock file beside the socket).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"
#include "platform/types.h"
#include "suite/service/level_watch.h"
#include "suite/service/local_socket.h"
#include "suite/service/protocol.h"
#include "suite/vmacpi/backend.h"
#include "suite/vmacpi/write_record.h"

namespace vemoservice {

inline constexpr platform::DWORD kOwnWriteWindowMs = 5000;
// Connections beyond this are closed at once.
inline constexpr std::size_t kMaxConnections = 64;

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
  // and watches it, and listens. The reasons of a failure go to the log.
  StartResult Start(std::unique_ptr<vmacpi::Backend> backend);
  // Serves until Stop() is called.
  void Run();
  // Ends Run; safe from any thread and from a signal handler.
  void Stop();

 private:
  struct Connection {
    platform::UniqueFd fd;
    Peer peer;
    LineReader reader;
    std::optional<RegisterRequest> registration;
  };

  void Accept();
  // False when the connection is to be closed.
  bool Serve(Connection& connection);
  void CheckLevel();
  bool IsOwnWrite(std::uint32_t value);
  void Say(const std::string& line) const;

  std::filesystem::path socket_;
  Log log_;
  platform::UniqueFd lock_;
  platform::UniqueFd listener_;
  platform::UniqueFd wake_;  // eventfd that Stop writes
  std::unique_ptr<vmacpi::Backend> backend_;
  const vmacpi::BoardItem* level_ = nullptr;
  LevelWatch watch_;
  std::optional<std::uint32_t> last_value_;
  std::optional<vmacpi::WriteRecord> used_record_;
  std::vector<std::unique_ptr<Connection>> connections_;
  bool listening_ = false;
};

}  // namespace vemoservice
