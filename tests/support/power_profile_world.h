#pragma once
// The desktop's power-profile service for tests: the real power-profiles-daemon on a private
// system bus, its platform profile a plain file in a umockdev testbed (UMOCKDEV_DIR, the
// daemon run under umockdev-wrapper, which also keeps its state file in the testbed), and
// polkit mocked by python-dbusmock's polkitd template, run by Debian's /usr/bin/python3 (which
// has dbusmock and gi; another python3 on PATH may not). The daemon runs as the test's own
// user: the private bus lets any process own any name.
//
// While the world lives, DBUS_SYSTEM_BUS_ADDRESS names its bus, so the channel, the tools and
// powerprofilesctl started by the test all meet the daemon there.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/session_bus.h"

namespace test_support {

class PowerProfileWorld {
 public:
  // The daemon's first name, which every version owns; the stand-in owns it alone.
  static constexpr const char* kBusName = "net.hadess.PowerProfiles";
  // The name it has since version 0.20 (Debian 13) beside the first.
  static constexpr const char* kNewBusName = "org.freedesktop.UPower.PowerProfiles";
  static constexpr const char* kDaemon = "/usr/libexec/power-profiles-daemon";
  static constexpr std::chrono::seconds kLimit = kEventLimit;  // for a busy machine

  // What this machine lacks for the world (a package), or empty.
  static std::string Missing();
  // The name under which the channel meets the installed daemon: the newer name where the
  // daemon owns it (the channel prefers it), else the first.
  static std::string ServiceBusName();

  PowerProfileWorld();
  ~PowerProfileWorld();
  PowerProfileWorld(const PowerProfileWorld&) = delete;
  PowerProfileWorld& operator=(const PowerProfileWorld&) = delete;

  // Starts the bus and polkit, which allows switching profiles, and writes the testbed's
  // platform profile (not yet the daemon). False, with the reason in error(), when it fails.
  bool Start(const std::string& profile, const std::string& choices);
  // Runs the daemon and waits until it owns its names.
  bool StartService();
  // Ends the daemon (SIGTERM) and waits until its name is gone.
  bool StopService();
  // Stops or continues the daemon (SIGSTOP, SIGCONT): a service that does not answer.
  void FreezeService(bool frozen);
  // Instead of the daemon: a stand-in that owns its name and serves its object
  // (python-dbusmock) with the properties SetFakeProperties gives it, for answers the real
  // service never gives. profiles empty: no Profiles property at all.
  bool StartFakeService();
  bool SetFakeProperties(const std::vector<std::string>& profiles, const std::string& active);
  // Lets polkit allow or refuse switching profiles: the action switch-profile under both of
  // the daemon's names, as a daemon asks for the one of its version.
  bool AllowSwitching(bool allowed);
  // Waits until the name is owned (or gone).
  bool WaitForName(const char* name, bool owned);

  // The testbed's root: <root>/sys/firmware/acpi/platform_profile.
  const std::filesystem::path& testbed() const { return testbed_; }
  std::filesystem::path sysfs_root() const { return testbed_ / "sys"; }
  std::filesystem::path ProfileFile() const;
  // The platform profile's file as it is, without its newline.
  std::string Profile() const;
  // Waits until the platform profile's file says the profile.
  bool WaitForProfile(const std::string& profile) const;
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path testbed_;
  SessionBus bus_{BusKind::System};
  ChildProcess polkit_;
  ChildProcess service_;
  ChildProcess fake_;
  std::unique_ptr<ScopedEnvironment> umockdev_dir_;
  std::string error_;
};

}  // namespace test_support
