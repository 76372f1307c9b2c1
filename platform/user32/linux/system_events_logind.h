#pragma once
// The system events from logind, the login manager, on the system bus (through sd-bus):
//   PrepareForSleep(true)           -> Suspending; PrepareForSleep(false) -> Resumed
//   PrepareForShutdown(true)        -> SessionEnding (the machine goes down with the session)
//   SessionRemoved(own session id)  -> SessionEnding (the user logged out while the program
//                                      runs outside the session's own processes, as programs
//                                      that the desktop autostarts through systemd do)
// SessionEnding is delivered at most once.
//
// While it watches, the source holds a "delay" inhibitor lock for sleep and shutdown, so that
// logind waits (at most its InhibitDelayMaxSec, 5 s by default) until the program has told
// the case; it lets go of the lock once the event is delivered and takes a new one after
// waking.
//
// The bus is the one sd-bus opens as the system bus ($DBUS_SYSTEM_BUS_ADDRESS, else
// /run/dbus/system_bus_socket). Without it, or without logind on it, nothing happens.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/api.h"
#include "platform/core/linux/unique_fd.h"
#include "platform/user32/system_events.h"

struct sd_bus;

namespace platform {

class PLATFORM_API LogindEventSource final : public SystemEventSource {
 public:
  LogindEventSource() = default;
  // Stops watching and waits for the watcher thread.
  ~LogindEventSource() override;
  LogindEventSource(const LogindEventSource&) = delete;
  LogindEventSource& operator=(const LogindEventSource&) = delete;

  void Start(std::function<void(SystemEvent)> deliver) override;

  // The session the program belongs to: its own login session, else $XDG_SESSION_ID, else
  // the user's graphical session; empty when there is none.
  static std::string OwnSessionId();

 private:
  void Run(sd_bus* bus);
  // Serves the bus until it goes away or the source is ended.
  void Watch(sd_bus* bus);

  std::once_flag started_;
  std::function<void(SystemEvent)> deliver_;
  UniqueFd stop_;  // an eventfd that ends the watcher
  std::thread thread_;
};

}  // namespace platform
