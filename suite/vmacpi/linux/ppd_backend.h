#pragma once
// The desktop's power-profile service (power-profiles-daemon, which GNOME and KDE show and
// set) on the system bus, under either of its names: org.freedesktop.UPower.PowerProfiles
// (newer services) or net.hadess.PowerProfiles.
//
// Group 15 holds the level item 0x0F080001: a string item whose texts are the service's
// profiles in its order (power-saver, balanced, performance, those the machine has), whose
// value is the position of ActiveProfile; writing a position sets ActiveProfile, which polkit
// allows or refuses (a refusal is WriteResult::Denied). A profile the service reports that is
// not among the texts reads as a failure.
//
// Every call waits at most kBusCallTimeoutUs for its answer: a service that hangs makes a
// read or write fail, never the caller wait longer. Calls never ask polkit for an interactive
// authorization, which could not be answered within that time.
//
// Watchers (the service daemon) learn of changes from PropertiesChanged, and of the service
// going away and coming back from NameOwnerChanged (Backend::WatchMessages).
#include <systemd/sd-bus.h>

#include <memory>
#include <string>
#include <vector>

#include "suite/vmacpi/backend.h"

namespace vmacpi {

inline constexpr std::uint64_t kBusCallTimeoutUs = 1'000'000;

// The service's bus name, object and interface.
struct PpdName {
  const char* bus_name;
  const char* path;
  const char* interface;
};
inline constexpr PpdName kPpdNames[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
};

// True when one of the service's names is owned on the system bus.
bool PpdServiceOwned();

class PpdBackend final : public Backend {
 public:
  // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the system's) and reads the
  // service's profiles; null, with the reasons in problems, when no name of the service is
  // owned or it does not answer.
  static std::unique_ptr<PpdBackend> Open(std::vector<std::string>& problems);
  ~PpdBackend() override;

  const Board& board() const override { return board_; }
  std::optional<std::uint32_t> GetValue(const BoardItem& item) override;
  WriteResult SetValue(const BoardItem& item, std::uint32_t value) override;
  std::vector<ValueWatch> Watches(const BoardItem&) const override { return {}; }

  bool WatchMessages(std::vector<std::string>& notes) override;
  Wait NextWait() override;
  bool TakeMessages(std::vector<std::string>& notes) override;

  const PpdName& name() const { return name_; }

 private:
  struct BusCloser {
    void operator()(sd_bus* bus) const;
  };
  struct SlotCloser {
    void operator()(sd_bus_slot* slot) const;
  };
  using Bus = std::unique_ptr<sd_bus, BusCloser>;
  using Slot = std::unique_ptr<sd_bus_slot, SlotCloser>;

  PpdBackend(Bus bus, const PpdName& name, std::vector<std::string> profiles);
  // Connects again after the connection broke; false when it cannot.
  bool Reconnect(std::vector<std::string>& notes);
  bool AddMatches(std::vector<std::string>& notes);
  void DropMessages();
  static int OnPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error* error);
  static int OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);

  Bus bus_;
  PpdName name_;
  std::vector<std::string> profiles_;
  Board board_;
  bool watching_ = false;
  Slot properties_slot_;
  Slot owner_slot_;
  bool changed_ = false;
  std::vector<std::string> pending_notes_;
};

}  // namespace vmacpi
