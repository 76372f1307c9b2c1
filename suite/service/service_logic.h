#pragma once
// What the service daemon (vmsyssvr) does, apart from how it talks and waits: the connections'
// registrations, the level item and its changes, and which changes are reported. The Linux
// daemon drives it from a poll loop over a Unix socket, the Windows one from a wait loop over
// a named pipe; both hand it the bytes they receive and tell it when the watched files moved.
//
// Changes the registered programs made themselves are not reported back: the ACPI channel
// notes every write with the writer's process (vmacpi/write_record.h), and a change is taken
// for a program's own when the note names the process of a registered connection, the level
// item and the value now current, is younger than kOwnWriteWindowMs, and was not used for an
// earlier change.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"
#include "suite/service/protocol.h"
#include "suite/vmacpi/backend.h"
#include "suite/vmacpi/write_record.h"

namespace vemoservice {

inline constexpr platform::DWORD kOwnWriteWindowMs = 5000;
// Connections beyond this are closed at once (fewer where the transport waits on fewer).
inline constexpr std::size_t kMaxConnections = 64;
// A connection that has not registered this long after it came is closed: a registration is
// the first line a client sends. A registered connection stays as long as its client keeps it.
inline constexpr platform::DWORD kRegisterLimitMs = 10000;

// One client's connection as the logic sees it; the transport sends the bytes.
class ClientConnection {
 public:
  // process: the client's process, as the transport learnt it from the system (0 when the
  // system cannot tell; such a client's own writes are reported like any other change).
  explicit ClientConnection(std::uint32_t process) : process_(process) {}
  virtual ~ClientConnection() = default;
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Sends all bytes without waiting long; false when they did not all go.
  virtual bool Send(std::string_view bytes) = 0;

  std::uint32_t process() const { return process_; }
  bool registered() const { return registration_.has_value(); }

 private:
  friend class ServiceLogic;
  std::uint32_t process_;
  platform::DWORD admitted_ = 0;  // tick of Admit
  LineReader reader_;
  std::optional<RegisterRequest> registration_;
};

// The level item of a board: the first item of group 15 whose item number is 1; null without.
const vmacpi::BoardItem* FindLevelItem(const vmacpi::Board& board);

class ServiceLogic {
 public:
  using Log = std::function<void(const std::string&)>;

  explicit ServiceLogic(Log log) : log_(std::move(log)) {}
  ServiceLogic(const ServiceLogic&) = delete;
  ServiceLogic& operator=(const ServiceLogic&) = delete;

  // Takes the board and finds the level item (the first item of group 15 whose item number is
  // 1). Returns the files whose changes may change the level: none when there is no level
  // item.
  std::vector<vmacpi::ValueWatch> Open(std::unique_ptr<vmacpi::Backend> backend);

  void SetMaxConnections(std::size_t count) { max_connections_ = count; }
  // A new connection: false (and it has been told why) when it is one too many.
  bool Admit(ClientConnection& connection);
  // Bytes the connection sent; false when it is to be closed.
  bool Received(ClientConnection& connection, std::string_view bytes);
  // The connection is closed (its registration with it).
  void Remove(ClientConnection& connection);

  // Whether the connection has been admitted for kRegisterLimitMs at tick now without
  // registering; it has been told and the transport closes it.
  bool Overdue(ClientConnection& connection, platform::DWORD now);
  // Milliseconds from now until the next connection becomes overdue; nullopt when none waits to
  // register (the transport then need not wake for it).
  std::optional<platform::DWORD> NextDeadline(platform::DWORD now) const;

  // A watched file may have changed: compares the level with the last one and tells the
  // registered connections of a change made outside them.
  void CheckLevel();

  void Say(const std::string& line) const;

  // The backend Open took (null before), and whether it has a level item.
  vmacpi::Backend* backend() const { return backend_.get(); }
  bool has_level() const { return level_ != nullptr; }

 private:
  bool IsOwnWrite(std::uint32_t value);

  Log log_;
  std::unique_ptr<vmacpi::Backend> backend_;
  const vmacpi::BoardItem* level_ = nullptr;
  std::optional<std::uint32_t> last_value_;
  std::optional<vmacpi::WriteRecord> used_record_;
  std::vector<ClientConnection*> connections_;
  std::size_t max_connections_ = kMaxConnections;
};

}  // namespace vemoservice
