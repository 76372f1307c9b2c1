/*
 * Keeps the daemon's platform-independent state: the admitted connections, each one's single
 * registration, and the level item's last value. Transports call Admit for each new connection,
 * feed its bytes to Received, poll Overdue and NextDeadline to drop connections that never
 * register, and call Remove when one closes. CheckLevel compares the level with the value seeded
 * by Open and sends an event line to every registered connection, unless IsOwnWrite matches the
 * change to a registered process's recent write. Connections are held by pointer only, so the
 * transport must call Remove before destroying one.
 */
#include "suite/service/service_logic.h"

#include <algorithm>

#include "platform/kernel32/accept_limits.h"
#include "platform/kernel32/clock.h"

namespace vemoservice {
namespace {

constexpr std::uint32_t kLevelGroup = 15;
constexpr std::uint32_t kLevelItemNumber = 1;

std::string Describe(const RegisterRequest& registration, std::uint32_t process) {
  return "window " + Hex32(registration.window) + " (\"" + registration.id + "\", process " +
         std::to_string(process) + ")";
}

}  // namespace

void ServiceLogic::Say(const std::string& line) const {
  if (log_) {
    log_(line);
  }
}

const vmacpi::BoardItem* FindLevelItem(const vmacpi::Board& board) {
  if (const vmacpi::BoardGroup* group = board.FindGroup(kLevelGroup)) {
    for (const vmacpi::BoardItem& item : group->items) {
      // Only the low 16 bits are the item number: an id of 0x00030001 matches, 0x00030002 does
      // not.
      if ((item.id & 0xFFFFu) == kLevelItemNumber) {
        return &item;
      }
    }
  }
  return nullptr;
}

std::vector<vmacpi::ValueWatch> ServiceLogic::Open(std::unique_ptr<vmacpi::Backend> backend) {
  backend_ = std::move(backend);
  level_ = FindLevelItem(backend_->board());
  if (!level_) {
    Say("the board has no level item (group 15, item number 1): there is nothing to report");
    return {};
  }
  // Seeding the last value keeps the first CheckLevel from reporting the level the daemon started
  // with.
  last_value_ = backend_->GetValue(*level_);
  return backend_->Watches(*level_);
}

bool ServiceLogic::Admit(ClientConnection& connection) {
  if (connections_.size() >= max_connections_) {
    connection.Send(FormatRefused("too many connections"));
    Say("refused a connection: " + std::to_string(max_connections_) + " are open");
    return false;
  }
  // Overdue and NextDeadline measure the registration limit from this tick.
  connection.admitted_ = platform::GetTickCount();
  connections_.push_back(&connection);
  return true;
}

bool ServiceLogic::Overdue(ClientConnection& connection, platform::DWORD now) {
  // A registered connection is never overdue. This only tells the client; the caller still has to
  // call Remove and close the connection.
  if (connection.registration_ || platform::Elapsed(connection.admitted_, now) < kRegisterLimitMs) {
    return false;
  }
  connection.Send(FormatRefused("no registration in time"));
  Say("dropped a connection that did not register within " +
      std::to_string(kRegisterLimitMs / 1000) + " s (process " +
      std::to_string(connection.process_) + ")");
  return true;
}

std::optional<platform::DWORD> ServiceLogic::NextDeadline(platform::DWORD now) const {
  std::optional<platform::DWORD> next;
  for (const ClientConnection* connection : connections_) {
    if (!connection->registration_) {
      const platform::DWORD elapsed = platform::Elapsed(connection->admitted_, now);
      // A connection admitted 3000 ms ago has 7000 ms left; one already past the limit gives 0, so
      // the transport wakes at once.
      const platform::DWORD left = elapsed >= kRegisterLimitMs ? 0 : kRegisterLimitMs - elapsed;
      next = next ? std::min(*next, left) : left;
    }
  }
  return next;
}

void ServiceLogic::Remove(ClientConnection& connection) {
  const auto it = std::find(connections_.begin(), connections_.end(), &connection);
  // An unknown connection is ignored, so removing one twice does nothing.
  if (it == connections_.end()) {
    return;
  }
  connections_.erase(it);
  if (connection.registration_) {
    Say(Describe(*connection.registration_, connection.process_) + " unregistered");
  }
}

bool ServiceLogic::Received(ClientConnection& connection, std::string_view bytes) {
  if (!connection.reader_.Append(bytes)) {
    connection.Send(FormatRefused("a line too long or with a NUL byte"));
    return false;
  }
  // A partial line stays in the reader until more bytes complete it. Any complete line after the
  // registration closes the connection.
  while (const auto line = connection.reader_.Next()) {
    if (connection.registration_) {
      connection.Send(FormatRefused("one registration per connection"));
      return false;
    }
    connection.registration_ = ParseRegister(*line);
    if (!connection.registration_) {
      connection.Send(FormatRefused("not a registration"));
      return false;
    }
    if (!connection.Send(FormatRegistered())) {
      return false;
    }
    Say(Describe(*connection.registration_, connection.process_) + " registered");
  }
  return true;
}

void ServiceLogic::CheckLevel() {
  if (!level_) {
    return;
  }
  const std::optional<std::uint32_t> value = backend_->GetValue(*level_);
  if (value == last_value_) {
    return;
  }
  // An unreadable level is stored as none, so the next readable value counts as a change.
  last_value_ = value;
  if (!value) {
    Say("the level cannot be read (a value that is none of its positions?)");
    return;
  }
  if (IsOwnWrite(*value)) {
    Say("level " + std::to_string(*value) + " was written by a registered program: not reported");
    return;
  }
  std::size_t told = 0;
  for (ClientConnection* connection : connections_) {
    if (connection->registration_ && connection->Send(FormatEvent(LEVEL_EVENT))) {
      ++told;
    }
  }
  Say("level " + std::to_string(*value) + " changed outside the registered programs: told " +
      std::to_string(told) + (told == 1 ? " window" : " windows"));
}

bool ServiceLogic::IsOwnWrite(std::uint32_t value) {
  const std::optional<vmacpi::WriteRecord> record = vmacpi::ReadWriteRecord();
  // The unsigned subtraction still gives the record's age across a tick wrap. A record already
  // used for one change cannot hide a later one.
  if (!record || record == used_record_ || record->id != level_->id || record->value != value ||
      platform::GetTickCount() - record->tick > kOwnWriteWindowMs) {
    return false;
  }
  for (const ClientConnection* connection : connections_) {
    // A process of 0 never matches, so such a client's own writes are reported.
    if (connection->registration_ && connection->process_ != 0 &&
        connection->process_ == record->pid) {
      used_record_ = record;
      return true;
    }
  }
  return false;
}

}  // namespace vemoservice
