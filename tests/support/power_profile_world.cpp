#include "tests/support/power_profile_world.h"

#include <signal.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace test_support {
namespace {

using namespace std::chrono_literals;

// An absolute path rather than whichever python3 comes first on PATH.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kWrapper = "/usr/bin/umockdev-wrapper";

// Deleter that both closes and unreferences the connection, so a Bus going out of scope leaves
// nothing open.
struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

// Null when the bus cannot be reached. The timeout is in microseconds: 5'000'000 is five seconds
// per method call.
Bus OpenSystemBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) {
    return nullptr;
  }
  sd_bus_set_method_call_timeout(bus, 5'000'000);
  return Bus(bus);
}

// Asks the bus daemon whether a name has an owner; nullopt when the call or reading the reply
// fails. WaitForName compares the result with owned, and nullopt never compares equal, so a failed
// check just leads to another poll.
std::optional<bool> NameHasOwner(sd_bus* bus, const char* name) {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  sd_bus_message* reply = nullptr;
  const int r =
      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", name);
  sd_bus_error_free(&error);
  if (r < 0) {
    return std::nullopt;
  }
  int owned = 0;
  // sd-bus reads a D-Bus boolean into an int, not a bool.
  const int read = sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  return read < 0 ? std::nullopt : std::optional<bool>(owned != 0);
}

}  // namespace

// Checks prerequisites in a fixed order and reports only the first one missing.
std::string PowerProfileWorld::Missing() {
  if (access(kDaemon, X_OK) != 0) {
    return std::string(kDaemon) + " (package power-profiles-daemon)";
  }
  if (access(kWrapper, X_OK) != 0) {
    return std::string(kWrapper) + " (package umockdev)";
  }
  if (access("/usr/lib/python3/dist-packages/dbusmock/templates/polkitd.py", R_OK) != 0) {
    return "python-dbusmock's polkitd template (package python3-dbusmock)";
  }
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) {
    return "/usr/bin/dbus-daemon (package dbus-daemon)";
  }
  return {};
}

std::string PowerProfileWorld::ServiceBusName() {
  // The package installs a bus activation file for each name its daemon owns.
  const std::string activation =
      std::string("/usr/share/dbus-1/system-services/") + kNewBusName + ".service";
  // Decided by the activation file on disk, not by asking a running daemon, so it works before any
  // daemon has started.
  return access(activation.c_str(), R_OK) == 0 ? kNewBusName : kBusName;
}

// mkdtemp replaces the XXXXXX in place. On failure testbed_ stays empty, and Start reports that
// rather than the constructor.
PowerProfileWorld::PowerProfileWorld() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-ppd-XXXXXX").string();
  if (mkdtemp(pattern.data())) {
    testbed_ = pattern;
  }
}

PowerProfileWorld::~PowerProfileWorld() {
  // The daemon may have been left stopped by FreezeService; it is continued before the children
  // are killed. bus_ is declared before the children, so it is destroyed after them and the bus
  // outlives every process using it.
  FreezeService(false);
  service_.Kill();
  fake_.Kill();
  polkit_.Kill();
  umockdev_dir_.reset();
  std::error_code error;
  // The error_code overload, so a failed removal never throws from the destructor.
  std::filesystem::remove_all(testbed_, error);
}

std::filesystem::path PowerProfileWorld::ProfileFile() const {
  return testbed_ / "sys/firmware/acpi/platform_profile";
}

bool PowerProfileWorld::Start(const std::string& profile, const std::string& choices) {
  if (testbed_.empty()) {
    error_ = "no temporary folder";
    return false;
  }
  std::filesystem::create_directories(ProfileFile().parent_path());
  // The profile is written with a trailing newline; Profile reads it back as one line without it.
  std::ofstream(ProfileFile()) << profile << "\n";
  std::ofstream(testbed_ / "sys/firmware/acpi/platform_profile_choices") << choices << "\n";
  // The bus must come first: starting it sets DBUS_SYSTEM_BUS_ADDRESS, which polkit and the daemon
  // inherit when they start.
  if (!bus_.Start()) {
    error_ = bus_.error();
    return false;
  }
  // Set here so it stays in effect for every child started afterwards, including the daemon in
  // StartService.
  umockdev_dir_ = std::make_unique<ScopedEnvironment>("UMOCKDEV_DIR", testbed_.c_str());
  if (!polkit_.Start({kPython, "-m", "dbusmock", "--system", "--template", "polkitd"}) ||
      !WaitForName("org.freedesktop.PolicyKit1", true)) {
    error_ = "python-dbusmock's polkitd did not come up";
    return false;
  }
  return AllowSwitching(true);
}

bool PowerProfileWorld::StartService() {
  // With a daemon that has only the first name, ServiceBusName returns kBusName, and the second
  // wait just repeats the first.
  if (!service_.Start({kWrapper, kDaemon}) || !WaitForName(kBusName, true) ||
      !WaitForName(ServiceBusName().c_str(), true)) {
    error_ = "power-profiles-daemon did not take its name";
    return false;
  }
  return true;
}

bool PowerProfileWorld::StartFakeService() {
  // The same string is the mock's bus name and the interface of its object.
  if (!fake_.Start({kPython, "-m", "dbusmock", "--system", kBusName, "/net/hadess/PowerProfiles",
                    kBusName}) ||
      !WaitForName(kBusName, true)) {
    error_ = "python-dbusmock did not take the service's name";
    return false;
  }
  return true;
}

// Calls the mock's AddProperties with the interface name and an a{sv} of properties. ActiveProfile
// is always set; Profiles is added only when profiles is non-empty. For profiles {"balanced",
// "performance"} and active "balanced", Profiles becomes [{Profile: "balanced", Driver: "fake"},
// {Profile: "performance", Driver: "fake"}].
bool PowerProfileWorld::SetFakeProperties(const std::vector<std::string>& profiles,
                                          const std::string& active) {
  Bus bus = OpenSystemBus();
  if (!bus) {
    error_ = "the private system bus cannot be reached";
    return false;
  }
  sd_bus_message* call = nullptr;
  sd_bus_message_new_method_call(bus.get(), &call, kBusName, "/net/hadess/PowerProfiles",
                                 "org.freedesktop.DBus.Mock", "AddProperties");
  sd_bus_message_append(call, "s", kBusName);
  sd_bus_message_open_container(call, 'a', "{sv}");
  sd_bus_message_append(call, "{sv}", "ActiveProfile", "s", active.c_str());
  if (!profiles.empty()) {
    // The Profiles entry is opened by hand because its variant holds nested containers, which a
    // single append format cannot express.
    sd_bus_message_open_container(call, 'e', "sv");
    sd_bus_message_append(call, "s", "Profiles");
    sd_bus_message_open_container(call, 'v', "aa{sv}");
    sd_bus_message_open_container(call, 'a', "a{sv}");
    for (const std::string& profile : profiles) {
      // The 2 is the number of dictionary entries that follow as name, signature, value triples.
      sd_bus_message_append(call, "a{sv}", 2, "Profile", "s", profile.c_str(), "Driver", "s",
                            "fake");
    }
    sd_bus_message_close_container(call);
    sd_bus_message_close_container(call);
    sd_bus_message_close_container(call);
  }
  sd_bus_message_close_container(call);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  // A timeout of 0 means the connection's default, the five seconds set in OpenSystemBus.
  const int r = sd_bus_call(bus.get(), call, 0, &error, nullptr);
  sd_bus_message_unref(call);
  if (r < 0) {
    error_ = std::string("AddProperties failed: ") + (error.message ? error.message : "");
  }
  sd_bus_error_free(&error);
  return r >= 0;
}

bool PowerProfileWorld::StopService() {
  // False without a running daemon or when the signal cannot be sent.
  if (service_.pid() <= 0 || kill(service_.pid(), SIGTERM) != 0) {
    return false;
  }
  service_.Wait(kLimit);
  // Success needs both names released; a daemon that exits without dropping them fails here.
  return WaitForName(kBusName, false) && WaitForName(ServiceBusName().c_str(), false);
}

void PowerProfileWorld::FreezeService(bool frozen) {
  // Does nothing when no daemon was started; the result of kill is ignored.
  if (service_.pid() > 0) {
    kill(service_.pid(), frozen ? SIGSTOP : SIGCONT);
  }
}

// SetAllowed replaces polkit's list of allowed actions; an empty list makes every authorisation
// check fail.
bool PowerProfileWorld::AllowSwitching(bool allowed) {
  Bus bus = OpenSystemBus();
  if (!bus) {
    error_ = "the private system bus cannot be reached";
    return false;
  }
  sd_bus_message* call = nullptr;
  sd_bus_message_new_method_call(bus.get(), &call, "org.freedesktop.PolicyKit1",
                                 "/org/freedesktop/PolicyKit1/Authority",
                                 "org.freedesktop.DBus.Mock", "SetAllowed");
  if (allowed) {
    // Both action ids are allowed, since each daemon version asks for the one under its own name.
    sd_bus_message_append(call, "as", 2, "net.hadess.PowerProfiles.switch-profile",
                          "org.freedesktop.UPower.PowerProfiles.switch-profile");
  } else {
    sd_bus_message_append(call, "as", 0);
  }
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
  const int r = sd_bus_call(bus.get(), call, 0, &error, nullptr);
  sd_bus_message_unref(call);
  if (r < 0) {
    error_ = std::string("SetAllowed failed: ") + (error.message ? error.message : "");
  }
  sd_bus_error_free(&error);
  return r >= 0;
}

// Polls every 20 ms until kLimit runs out. Without a connection the loop never runs, and the
// result is false at once.
bool PowerProfileWorld::WaitForName(const char* name, bool owned) {
  Bus bus = OpenSystemBus();
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (bus && std::chrono::steady_clock::now() < end) {
    if (NameHasOwner(bus.get(), name) == owned) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Empty when the file is missing or unreadable.
std::string PowerProfileWorld::Profile() const {
  std::ifstream in(ProfileFile());
  std::string line;
  std::getline(in, line);
  return line;
}

// Polls the file every 20 ms until kLimit, for the daemon's write to show up.
bool PowerProfileWorld::WaitForProfile(const std::string& profile) const {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < end) {
    if (Profile() == profile) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace test_support
