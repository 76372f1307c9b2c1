#pragma once
// How the service client reaches the daemon and waits for it, on each system: a Unix socket
// and poll on Linux (socket_link.cpp), a named pipe and WaitForMultipleObjects on Windows
// (win32/pipe_link.cpp). The client's logic (service_client.h) is the same on both.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemoservice {

// One connection to the daemon.
class ServiceLink {
 public:
  virtual ~ServiceLink() = default;
  // Sends all bytes without waiting long; false when they did not all go.
  virtual bool Send(std::string_view bytes) = 0;
  // Appends the bytes that have arrived, without waiting; false when the daemon has closed
  // the connection or it broke (the bytes that came before are appended all the same).
  virtual bool ReadAvailable(std::string& out) = 0;
};

// Waits on the connections and on the client's own wake-ups.
class LinkWaiter {
 public:
  virtual ~LinkWaiter() = default;
  virtual bool Valid() const = 0;
  // Ends the current or the next wait that listens for wake-ups; from any thread.
  virtual void Wake() = 0;

  struct Result {
    bool failed = false;  // the wait itself failed
    bool woken = false;
    std::vector<bool> ready;  // per link: something to read, or its end
  };
  // Waits until a link has something to read, a wake-up (when wakeable), or timeout_ms
  // passes (-1: no limit).
  virtual Result Wait(std::span<ServiceLink* const> links, bool wakeable, int timeout_ms) = 0;
};

// Connects to the daemon of this user; null when none answers or it is not of this user.
using Connector = std::function<std::unique_ptr<ServiceLink>()>;

// The daemon's own socket or pipe, looked up at every connection.
Connector DaemonConnector();
std::unique_ptr<LinkWaiter> MakeLinkWaiter();

}  // namespace vemoservice
