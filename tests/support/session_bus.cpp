/*
 * Runs a private dbus-daemon for one test. The constructor makes a temporary folder. Start writes
 * a configuration that listens in that folder and lets anyone own and reach any name, runs the
 * daemon, reads the address it prints, and points the session or system bus variable at it. The
 * destructor restores the variable, kills the daemon and removes the folder.
 */
#include "tests/support/session_bus.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <system_error>

namespace test_support {

// An empty folder_ after a failed mkdtemp makes Start fail with a message.
SessionBus::SessionBus(BusKind kind) : kind_(kind) {
  std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-bus-XXXXXX").string();
  if (mkdtemp(pattern.data())) {
    folder_ = pattern;
  }
}

SessionBus::~SessionBus() {
  // The variable is restored before the daemon goes, so nothing started later sees the address of
  // a bus already gone.
  environment_.reset();
  daemon_.Kill();
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

bool SessionBus::Start() {
  if (folder_.empty()) {
    error_ = "no temporary folder";
    return false;
  }
  const std::filesystem::path config = folder_ / "session.conf";
  // unix:dir= makes dbus-daemon create its socket inside folder_. The type element only changes
  // how the bus calls itself; the policy allows sending to and owning any name.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                        << "  <type>" << (kind_ == BusKind::System ? "system" : "session")
                        << "</type>\n"
                           "  <listen>unix:dir="
                        << folder_.string()
                        << "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n";
  // --print-address=1 writes the bus address to standard output, the first line read back below.
  if (!daemon_.Start({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config.string(),
                      "--print-address=1"})) {
    error_ = "dbus-daemon did not start (package dbus-daemon)";
    return false;
  }
  // Waits at most 10 seconds for that line; no line or an empty one counts as failure.
  const std::optional<std::string> line = daemon_.ReadLine(std::chrono::seconds(10));
  if (!line || line->empty()) {
    error_ = "dbus-daemon gave no address";
    return false;
  }
  address_ = *line;
  // Held until the destructor, which restores the old value.
  environment_ = std::make_unique<ScopedEnvironment>(
      kind_ == BusKind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
      address_.c_str());
  return true;
}

}  // namespace test_support
