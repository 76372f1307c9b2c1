#pragma once
// For tests of the logind watcher: a private D-Bus daemon, and a stand-in for logind on it
// that owns org.freedesktop.login1, answers Inhibit with a pipe whose other end it keeps (so
// the test sees when the lock is let go) and emits the Manager's signals on request.
#include <systemd/sd-bus.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/linux/unique_fd.h"
#include "tests/support/child_process.h"

namespace sysevents::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  // Starts dbus-daemon on a socket in a folder of its own; false (with the reason) when it
  // is not installed or does not come up.
  bool Start(std::string* reason);
  const std::string& address() const { return address_; }

 private:
  std::string folder_;
  std::string address_;
  test_support::ChildProcess daemon_;
};

class FakeLogind {
 public:
  FakeLogind() = default;
  ~FakeLogind();
  FakeLogind(const FakeLogind&) = delete;
  FakeLogind& operator=(const FakeLogind&) = delete;

  // Connects to the bus as its client (DBUS_SYSTEM_BUS_ADDRESS) and owns the name.
  bool Start();

  void EmitPrepareForSleep(bool starting);
  void EmitPrepareForShutdown(bool starting);
  void EmitSessionRemoved(const std::string& id);

  // The Inhibit calls so far ("sleep:shutdown Skyramp delay").
  std::vector<std::string> inhibits() const;
  // Whether the lock handed out by Inhibit call index is still held by someone.
  bool Held(std::size_t index) const;

 private:
  static int OnInhibit(sd_bus_message* message, void* self, sd_bus_error* error);
  // Runs job on the bus thread and waits for it.
  void OnBusThread(const std::function<void(sd_bus*)>& job);
  void Serve();

  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  platform::UniqueFd wake_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::function<void(sd_bus*)>*> jobs_;
  bool stopping_ = false;
  std::vector<std::string> inhibits_;
  std::vector<platform::UniqueFd> lock_ends_;
};

}  // namespace sysevents::testing
