#pragma once
// A private D-Bus session bus for tests and the demo: dbus-daemon with a configuration of its
// own (a socket in a folder of its own, only this user, no services started on demand), so
// that nothing the machine would activate answers for the test. While it runs,
// DBUS_SESSION_BUS_ADDRESS names it; the old value comes back when it stops. Made with
// BusKind::System it is a private system bus instead, named by DBUS_SYSTEM_BUS_ADDRESS, on
// which any process of the test may own any name.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"

namespace test_support {

enum class BusKind { Session, System };

class SessionBus {
 public:
  explicit SessionBus(BusKind kind = BusKind::Session);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Starts the bus and waits (at most 10 s) for its address. False, with the reason in
  // error(), when dbus-daemon is missing or does not come up.
  bool Start();
  const std::string& address() const { return address_; }
  const std::string& error() const { return error_; }

 private:
  BusKind kind_;
  std::filesystem::path folder_;
  ChildProcess daemon_;
  std::string address_;
  std::string error_;
  std::unique_ptr<ScopedEnvironment> environment_;
};

}  // namespace test_support
