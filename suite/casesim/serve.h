#pragma once
// "casesim serve": one simulated case controller served to other processes at address (a
// UNIX socket path on Linux, a named pipe's name on Windows) until a "quit" request or an
// interrupt (Ctrl+C, SIGTERM).
#include <functional>
#include <string>

#include "suite/casesim/session.h"

namespace casesim {

// Every line a session notes goes to standard output unless quiet. The exit code.
int Serve(const std::string& address, bool quiet);

// Each system's part: listens at address, calls listening, and serves bus until a "quit"
// request or an interrupt. False, with the reason in error, when it cannot listen.
bool ServeBus(const std::string& address, SimulatedHid& bus, const std::function<void()>& listening,
              const Session::Notes& note, std::string& error);

}  // namespace casesim
