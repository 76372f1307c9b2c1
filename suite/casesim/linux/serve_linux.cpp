/*
 * Linux part of serving: binds the UNIX socket through Server, turns SIGINT and SIGTERM into a
 * stop flag, reports that it is listening, then runs the serving loop until a quit request or that
 * flag.
 */
#include <signal.h>

#include <atomic>

#include "suite/casesim/linux/server.h"
#include "suite/casesim/serve.h"

namespace casesim {
namespace {

// Set only from the signal handler; Run reads it between polls.
std::atomic<bool> stop_requested{false};

void RequestStop(int) {
  stop_requested.store(true);
}

}  // namespace

bool ServeBus(const std::string& address, SimulatedHid& bus, const std::function<void()>& listening,
              const Session::Notes& note, std::string& error) {
  const std::unique_ptr<Server> server = Server::Listen(address, bus, error);
  if (!server) {
    return false;
  }
  // The handlers are installed only after listening succeeds, so a failed bind leaves the default
  // signal behaviour in place.
  struct sigaction action {};
  action.sa_handler = RequestStop;  // no SA_RESTART: poll returns and the loop sees the flag
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  listening();
  server->Run(stop_requested, note);
  return true;
}

}  // namespace casesim
