/*
 * Runs "casesim serve": a bus with one default controller is served at address. It prints one line
 * once listening and, unless quiet, every session note. It returns 1 with the reason on standard
 * error when listening fails, and 0 after serving ends.
 */
#include "suite/casesim/serve.h"

#include <cstdio>

namespace casesim {

int Serve(const std::string& address, bool quiet) {
  SimulatedHid bus;
  bus.Add();
  bus.set_logging(false);  // the controller keeps its own record of received reports
  const auto listening = [&address] {
    std::printf("casesim: serving one case controller on %s\n", address.c_str());
    std::fflush(stdout);
  };
  // Standard output is flushed after each line so that the lines appear at once even when output
  // is piped.
  const Session::Notes note = [quiet](const std::string& line) {
    if (!quiet) {
      std::printf("casesim: %s\n", line.c_str());
      std::fflush(stdout);
    }
  };
  std::string error;
  if (!ServeBus(address, bus, listening, note, error)) {
    std::fprintf(stderr, "casesim: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace casesim
