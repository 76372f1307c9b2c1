#pragma once
// The client side of the suite's service, inside the program (VEMOSERVICE.so): registers
// windows with the service daemon and posts UM_SERVICE_EVENT (MESSAGE_TAG, event code) to a
// registered window for every event the daemon reports.
//
// Each registration has a connection of its own; closing it ends the registration at the
// daemon. One background thread per client reads the connections; it starts with the first
// registration and ends when the last one is removed or the client is destroyed (the library
// is unloaded). When the daemon goes away, the thread tries every retry interval to register
// the windows again, so a restarted daemon serves them without the program's help. After
// Unregister returns, nothing more is posted to that window.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/core/types.h"
#include "suite/service/protocol.h"
#include "suite/service/service_link.h"

namespace vemoservice {

inline constexpr platform::UINT UM_SERVICE_EVENT = 1032;
inline constexpr platform::WPARAM MESSAGE_TAG = 85;

// Posts a message to a window (PostMessageW); tests give a fake.
using PostFunction =
    std::function<bool(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM)>;

struct ClientOptions {
  // Connects to the daemon (DaemonConnector() for the real one).
  Connector connect;
  PostFunction post;
  int reply_timeout_ms = 1000;   // for the daemon's answer to a registration
  int retry_interval_ms = 2500;  // between attempts to register again with a daemon that went
};

class ServiceClient {
 public:
  explicit ServiceClient(ClientOptions options);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // True when the daemon took the registration. False when no daemon runs, it refused, or
  // the identifier is not 1 to 128 printable ASCII characters without spaces. Registering a
  // window and identifier again replaces the earlier registration.
  bool Register(platform::HWND window, std::wstring_view id);
  // Ends the registration; false (and nothing happens) for one that does not exist.
  bool Unregister(platform::HWND window, std::wstring_view id);

  bool ThreadRunning() const;
  // Registrations whose connection stands (for tests).
  std::size_t ConnectedRegistrations() const;

 private:
  struct Registration {
    platform::HWND window{};
    std::string id;
    std::unique_ptr<ServiceLink> link;  // none while the daemon is away
    LineReader reader;
    // Lines may have come with the daemon's answer: the thread delivers them first.
    bool fresh = true;
  };
  using Key = std::pair<platform::HWND, std::string>;

  struct Connected {
    std::unique_ptr<ServiceLink> link;
    LineReader reader;
  };
  // Connects and registers; with wakeable, a wake-up cuts the wait for the answer short.
  std::optional<Connected> Handshake(platform::HWND window, const std::string& id, bool wakeable);

  void StartThreadLocked();
  void StopThread();
  void ThreadMain();
  // Reads what a connection holds and posts its events; false when the connection is over.
  bool ReadEventsLocked(Registration& registration);
  // Posts the events of the complete lines received; false for a line that is no event.
  bool DeliverLocked(Registration& registration);
  void LoseLocked(Registration& registration);
  void RetryLost();
  void Wake() const;

  ClientOptions options_;
  // Wakes the thread to look at the registrations again.
  const std::unique_ptr<LinkWaiter> waiter_;

  mutable std::mutex control_;  // Register, Unregister and the destructor, one at a time
  mutable std::mutex state_;    // the registrations and the thread's flags
  std::map<Key, std::shared_ptr<Registration>> registrations_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vemoservice
