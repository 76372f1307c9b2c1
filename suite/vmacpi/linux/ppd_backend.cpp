/*
 * Presents a power-profile service on the D-Bus system bus as a one-item board. The item is a
 * string item whose positions are the profile names read at Open. Open connects, picks the first
 * owned name in kPpdNames and reads Profiles. GetValue and SetValue then read or write
 * ActiveProfile by its index in that list. After WatchMessages, the owner waits as NextWait
 * describes and calls TakeMessages. TakeMessages runs the bus, reconnects a lost connection, and
 * reports through the two signal handlers whether the level may have changed.
 */
#include "suite/vmacpi/linux/ppd_backend.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "suite/vmacpi/sysfs_backend.h"

namespace vmacpi {
namespace {

constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
// A broken connection is tried again after this long.
constexpr int kReconnectMs = 2000;
// Profiles beyond this many, and names longer than this, are left out.
constexpr std::size_t kMaxProfiles = 16;
constexpr std::size_t kMaxProfileNameBytes = 64;

// An error answer, freed when it goes.
struct BusError {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  BusError() = default;
  // Copying is deleted, since a copy would free the same error name and message a second time.
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
  // What went wrong, for a log: the error's name and message, else the errno text of r.
  std::string Text(int r) const {
    if (sd_bus_error_is_set(&error)) {
      return std::string(error.name) + (error.message ? std::string(": ") + error.message : "");
    }
    // sd-bus returns negative errno values, hence -r.
    return std::strerror(-r);
  }
};

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// A name must be 1 to 64 bytes of printable ASCII without spaces. For example, "power-saver"
// passes, but a name containing a space or any byte above '~' does not.
bool IsProfileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxProfileNameBytes) {
    return false;
  }
  for (const char c : name) {
    if (c <= ' ' || c > '~') {
      return false;
    }
  }
  return true;
}

// nullopt means the bus did not answer. false means it answered and nobody owns the name.
std::optional<bool> NameHasOwner(sd_bus* bus, const char* name) {
  BusError error;
  sd_bus_message* raw = nullptr;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", &error.error, &raw, "s",
                         name) < 0) {
    return std::nullopt;
  }
  Message reply(raw);
  int owned = 0;
  if (sd_bus_message_read(reply.get(), "b", &owned) < 0) {
    return std::nullopt;
  }
  return owned != 0;
}

// The profile names of the service's Profiles (an array of dictionaries, each with its
// "Profile"), in its order; nullopt, with the reason in problems, when they cannot be read.
std::optional<std::vector<std::string>> ReadProfiles(sd_bus* bus, const PpdName& name,
                                                     std::vector<std::string>& problems) {
  BusError error;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_get_property(bus, name.bus_name, name.path, name.interface, "Profiles",
                              &error.error, &raw, "aa{sv}");
  if (r < 0) {
    problems.push_back(std::string("ppd: the Profiles of ") + name.bus_name +
                       " cannot be read: " + error.Text(r));
    return std::nullopt;
  }
  Message reply(raw);
  sd_bus_message* m = reply.get();
  std::vector<std::string> profiles;
  std::set<std::string> seen;
  // r carries the reading state: above 0 while a container was entered, 0 at the end of an array,
  // and below 0 for a malformed reply. The outer loop enters the next dictionary only while the
  // previous step succeeded.
  r = sd_bus_message_enter_container(m, 'a', "a{sv}");
  while (r > 0 && (r = sd_bus_message_enter_container(m, 'a', "{sv}")) > 0) {
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
      const char* key = nullptr;
      const char* contents = nullptr;
      if ((r = sd_bus_message_read(m, "s", &key)) < 0 ||
          (r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0) {
        break;
      }
      // Only a "Profile" entry whose variant holds a string is read. Every other variant is
      // skipped whole, so the reader stays aligned with the next entry.
      if (std::strcmp(key, "Profile") == 0 && contents && std::strcmp(contents, "s") == 0) {
        const char* profile = nullptr;
        if ((r = sd_bus_message_read(m, "v", "s", &profile)) < 0) {
          break;
        }
        // Invalid names, duplicates and any profile past the sixteenth are left out without a
        // note. The service's order is kept.
        if (IsProfileName(profile) && profiles.size() < kMaxProfiles &&
            seen.insert(profile).second) {
          profiles.emplace_back(profile);
        }
      } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
        break;
      }
      if ((r = sd_bus_message_exit_container(m)) < 0) {
        break;
      }
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
      break;
    }
    // The inner loop ends each dictionary with r at 0, so r is set back to 1 to let the outer loop
    // try the next one.
    r = 1;
  }
  if (r < 0) {
    problems.push_back(std::string("ppd: the Profiles of ") + name.bus_name +
                       " are not a list of profiles: " + std::strerror(-r));
    return std::nullopt;
  }
  // An empty list makes Open fail, so the board's string item always has at least one position.
  if (profiles.empty()) {
    problems.push_back(std::string("ppd: ") + name.bus_name + " lists no profiles");
    return std::nullopt;
  }
  return profiles;
}

// Connects to the system bus; the first owned name of the service, or none.
std::optional<std::pair<sd_bus*, const PpdName*>> Connect(std::vector<std::string>& problems) {
  sd_bus* bus = nullptr;
  if (const int r = sd_bus_open_system(&bus); r < 0) {
    problems.push_back(std::string("ppd: the system bus cannot be reached: ") + std::strerror(-r));
    return std::nullopt;
  }
  // Method calls on this connection give up after kBusCallTimeoutUs.
  sd_bus_set_method_call_timeout(bus, kBusCallTimeoutUs);
  // Names are tried in order and the first owned one wins. A bus that does not answer ends the
  // search at once.
  for (const PpdName& name : kPpdNames) {
    const std::optional<bool> owned = NameHasOwner(bus, name.bus_name);
    if (!owned) {
      problems.push_back("ppd: the system bus does not answer");
      sd_bus_close_unref(bus);
      return std::nullopt;
    }
    if (*owned) {
      return std::make_pair(bus, &name);
    }
  }
  problems.push_back("ppd: no power-profile service on the system bus (neither " +
                     std::string(kPpdNames[0].bus_name) + " nor " + kPpdNames[1].bus_name +
                     " is owned)");
  sd_bus_close_unref(bus);
  return std::nullopt;
}

// sd_bus_get_timeout gives its deadline on CLOCK_MONOTONIC in microseconds, so this value can be
// subtracted from it.
std::uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

// Only probes for the service: it connects, finds an owned name and closes again, dropping the
// reasons for any failure.
bool PpdServiceOwned() {
  std::vector<std::string> ignored;
  const auto connection = Connect(ignored);
  if (!connection) {
    return false;
  }
  sd_bus_close_unref(connection->first);
  return true;
}

void PpdBackend::BusCloser::operator()(sd_bus* bus) const {
  // Closed without flushing: flushing could wait without end on a bus that does not read.
  sd_bus_close_unref(bus);
}

void PpdBackend::SlotCloser::operator()(sd_bus_slot* slot) const {
  sd_bus_slot_unref(slot);
}

std::unique_ptr<PpdBackend> PpdBackend::Open(std::vector<std::string>& problems) {
  const auto connection = Connect(problems);
  if (!connection) {
    return nullptr;
  }
  // The bus is wrapped before the profiles are read, so a failed read closes it.
  Bus bus(connection->first);
  auto profiles = ReadProfiles(bus.get(), *connection->second, problems);
  if (!profiles) {
    return nullptr;
  }
  return std::unique_ptr<PpdBackend>(
      new PpdBackend(std::move(bus), *connection->second, std::move(*profiles)));
}

// The board is built once: group kLevelItemId >> 24 with one string item whose texts are the
// profiles, so item values are indexes into profiles_.
PpdBackend::PpdBackend(Bus bus, const PpdName& name, std::vector<std::string> profiles)
    : bus_(std::move(bus)), name_(name), profiles_(std::move(profiles)) {
  board_.name = std::string("Power profiles (") + name_.bus_name + ")";
  BoardItem item;
  item.id = kLevelItemId;
  item.name = std::string("ActiveProfile (") + name_.bus_name + ")";
  item.type = ItemType::String;
  item.texts = profiles_;
  board_.groups.push_back(BoardGroup{kLevelItemId >> 24, {std::move(item)}});
}

PpdBackend::~PpdBackend() {
  // The slots hold the bus: they go first.
  properties_slot_.reset();
  owner_slot_.reset();
}

std::optional<std::uint32_t> PpdBackend::GetValue(const BoardItem& item) {
  if (item.id != kLevelItemId || !bus_) {
    return std::nullopt;
  }
  BusError error;
  char* raw = nullptr;
  const int r = sd_bus_get_property_string(bus_.get(), name_.bus_name, name_.path, name_.interface,
                                           "ActiveProfile", &error.error, &raw);
  const std::unique_ptr<char, decltype(&std::free)> active(raw, &std::free);
  // Messages are dropped after the call whether it succeeded or not.
  DropMessages();
  if (r < 0 || !active) {
    return std::nullopt;
  }
  // The active name is mapped back to its index. A profile that was not in the list read at Open
  // gives nullopt.
  for (std::size_t i = 0; i < profiles_.size(); ++i) {
    if (profiles_[i] == active.get()) {
      return static_cast<std::uint32_t>(i);
    }
  }
  return std::nullopt;
}

WriteResult PpdBackend::SetValue(const BoardItem& item, std::uint32_t value) {
  if (item.id != kLevelItemId || value >= profiles_.size() || !bus_) {
    return WriteResult::Failed;
  }
  BusError error;
  const int r = sd_bus_set_property(bus_.get(), name_.bus_name, name_.path, name_.interface,
                                    "ActiveProfile", &error.error, "s", profiles_[value].c_str());
  DropMessages();
  if (r >= 0) {
    return WriteResult::Done;
  }
  // polkit's refusal: the service answers AccessDenied (or polkit's own error).
  const bool denied =
      sd_bus_error_has_name(&error.error, SD_BUS_ERROR_ACCESS_DENIED) ||
      sd_bus_error_has_name(&error.error, SD_BUS_ERROR_AUTH_FAILED) ||
      sd_bus_error_has_name(&error.error, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED) ||
      sd_bus_error_has_name(&error.error, "org.freedesktop.PolicyKit1.Error.NotAuthorized");
  return denied ? WriteResult::Denied : WriteResult::Failed;
}

void PpdBackend::DropMessages() {
  // Without a watcher nobody takes the messages a call's wait brought along (the bus's own
  // NameAcquired): they would pile up in the connection's queue.
  if (!watching_) {
    while (sd_bus_process(bus_.get(), nullptr) > 0) {
    }
  }
}

bool PpdBackend::AddMatches(std::vector<std::string>& notes) {
  // No sender in the rules: sd-bus cannot compare a well-known sender name with the unique
  // name the signals carry; the path and the first argument single them out.
  const std::string properties = std::string("type='signal',path='") + name_.path +
                                 "',interface='" + kPropertiesInterface +
                                 "',member='PropertiesChanged',arg0='" + name_.interface + "'";
  const std::string owner =
      std::string(
          "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
          "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
      name_.bus_name + "'";
  sd_bus_slot* slot = nullptr;
  // If the second match fails, properties_slot_ keeps the first one, and the note carries the
  // errno of the add that failed.
  int r = sd_bus_add_match(bus_.get(), &slot, properties.c_str(), &OnPropertiesChanged, this);
  if (r >= 0) {
    properties_slot_.reset(slot);
    r = sd_bus_add_match(bus_.get(), &slot, owner.c_str(), &OnNameOwnerChanged, this);
    if (r >= 0) {
      owner_slot_.reset(slot);
      return true;
    }
  }
  notes.push_back(std::string("ppd: the signals of ") + name_.bus_name +
                  " cannot be subscribed to: " + std::strerror(-r));
  return false;
}

// watching_ is set, and true returned, even without a bus or subscriptions. Without a bus,
// TakeMessages then tries to reconnect.
bool PpdBackend::WatchMessages(std::vector<std::string>& notes) {
  watching_ = true;
  if (bus_ && AddMatches(notes)) {
    notes.push_back(std::string("watching ") + name_.bus_name +
                    " (PropertiesChanged, NameOwnerChanged)");
  }
  return true;
}

// Slots are dropped before the bus, as in the destructor. The new connection gets the same call
// timeout and both matches; if the matches cannot be added, it is closed again.
bool PpdBackend::Reconnect(std::vector<std::string>& notes) {
  properties_slot_.reset();
  owner_slot_.reset();
  bus_.reset();
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) {
    return false;
  }
  bus_.reset(raw);
  sd_bus_set_method_call_timeout(bus_.get(), kBusCallTimeoutUs);
  if (!AddMatches(notes)) {
    bus_.reset();
    return false;
  }
  notes.push_back("ppd: connected to the system bus again");
  return true;
}

Backend::Wait PpdBackend::NextWait() {
  if (!bus_ || sd_bus_is_open(bus_.get()) <= 0) {
    // With no open bus there is no descriptor (-1). While watching, the timeout is kReconnectMs so
    // a reconnect is retried; otherwise it is -1.
    return {-1, 0, watching_ ? kReconnectMs : -1};
  }
  Wait wait;
  wait.fd = sd_bus_get_fd(bus_.get());
  const int events = sd_bus_get_events(bus_.get());
  wait.events = static_cast<short>(events > 0 ? events : 0);
  std::uint64_t until = 0;
  if (sd_bus_get_timeout(bus_.get(), &until) > 0 && until != UINT64_MAX) {
    const std::uint64_t now = MonotonicMicroseconds();
    // The absolute deadline becomes the milliseconds left, rounded up so the wake is not early and
    // capped at kReconnectMs. For example, 1500 µs left gives 2 ms.
    const std::uint64_t left_ms = until <= now ? 0 : (until - now + 999) / 1000;
    wait.timeout_ms = static_cast<int>(std::min<std::uint64_t>(left_ms, kReconnectMs));
  }
  return wait;
}

bool PpdBackend::TakeMessages(std::vector<std::string>& notes) {
  // A lost connection is only rebuilt while watching.
  if (watching_ && (!bus_ || sd_bus_is_open(bus_.get()) <= 0)) {
    if (!Reconnect(notes)) {
      return false;
    }
    changed_ = true;  // whatever happened meanwhile
  }
  if (!bus_) {
    return false;
  }
  int r;
  while ((r = sd_bus_process(bus_.get(), nullptr)) > 0) {
  }
  // -EBUSY is not taken as a broken connection. Any other negative result drops the slots and the
  // bus, so a later call reconnects while watching.
  if (r < 0 && r != -EBUSY) {
    notes.push_back(std::string("ppd: the connection to the system bus broke: ") +
                    std::strerror(-r));
    properties_slot_.reset();
    owner_slot_.reset();
    bus_.reset();
  }
  // Notes queued by the signal handlers during processing are handed out here, since the handlers
  // have no notes vector.
  for (std::string& note : pending_notes_) {
    notes.push_back(std::move(note));
  }
  pending_notes_.clear();
  // Each change is reported once, then cleared.
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

int PpdBackend::OnPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error*) {
  // self is the backend passed to sd_bus_add_match. The first argument of the signal is the
  // interface whose properties changed.
  auto* backend = static_cast<PpdBackend*>(self);
  const char* interface = nullptr;
  if (sd_bus_message_read(message, "s", &interface) >= 0 && interface &&
      std::strcmp(interface, backend->name_.interface) == 0) {
    backend->changed_ = true;
  }
  return 0;
}

int PpdBackend::OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
  auto* backend = static_cast<PpdBackend*>(self);
  const char* name = nullptr;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 || !name ||
      std::strcmp(name, backend->name_.bus_name) != 0) {
    return 0;
  }
  // An empty new owner means the name lost its owner. Only a new owner marks the level as changed.
  if (!new_owner || !*new_owner) {
    backend->pending_notes_.push_back(std::string("the power-profile service ") + name +
                                      " went away");
    return 0;
  }
  backend->pending_notes_.push_back(std::string("the power-profile service ") + name +
                                    " is there (again)");
  backend->changed_ = true;  // the level it starts with may differ from the last one
  return 0;
}

}  // namespace vmacpi
