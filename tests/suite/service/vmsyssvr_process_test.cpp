// The real daemon (build/bin/vmsyssvr) as a child process, and the client library's exports
// (VEMOSERVICE.so) posting to a window of this test: what the program on the service path
// sees when the level changes outside it.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "biositems/acpi_channel.h"
#include "platform/testing/headless_window_system.h"
#include "platform/user32/window.h"
#include "suite/service/linux/local_socket.h"
#include "suite/service/vemoservice.h"
#include "tests/suite/service/service_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/power_profile_world.h"
#include "tests/support/sysfs_tree.h"
#include "tests/support/vmacpi_settings.h"

namespace vemoservice {
namespace {

using namespace std::chrono_literals;
using testing::ServicePrefix;
using testing::WaitUntil;

constexpr wchar_t kId[] = L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084";
constexpr platform::UINT kServiceEvent = 1032;  // UM_SERVICE_EVENT

std::string BinaryPath(const char* name) {
  const char* bin = std::getenv("SKYRAMP_BIN_DIR");
  return std::string(bin ? bin : "bin") + "/" + name;
}

class IgnoringHandler final : public platform::WindowHandler {
 public:
  platform::LRESULT WindowProc(platform::HWND window, platform::UINT message,
                               platform::WPARAM wparam, platform::LPARAM lparam) override {
    return platform::DefWindowProcW(window, message, wparam, lparam);
  }
};

class VmSysSvrProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = platform::CreateWindowExW(0, L"TMainForm", L"Skyramp", 0, 0, 0, 10, 10,
                                        platform::HWND{}, &handler_);
    ASSERT_NE(window_, platform::HWND{});
  }
  void TearDown() override { platform::DestroyWindow(window_); }

  // Starts the daemon and waits until it listens.
  void StartDaemon() {
    ASSERT_TRUE(daemon_.Start({BinaryPath("vmsyssvr")}));
    ASSERT_TRUE(ReadUntil("listening on"));
  }
  // Reads the daemon's output up to a line holding the part.
  bool ReadUntil(const std::string& part) {
    while (const auto line = daemon_.ReadLine(20s)) {
      output_ += *line + "\n";
      if (line->find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  // The service events that reached the window's queue.
  int TakeServiceEvents() {
    int events = 0;
    platform::MSG msg;
    while (
        platform::PeekMessageW(&msg, window_, kServiceEvent, kServiceEvent, platform::PM_REMOVE)) {
      EXPECT_EQ(msg.wParam, 85u);
      EXPECT_EQ(msg.lParam, static_cast<platform::LPARAM>(0xA0060000u));
      ++events;
    }
    return events;
  }

  ServicePrefix prefix_;
  platform::testing::HeadlessWindows windows_;
  IgnoringHandler handler_;
  platform::HWND window_{};
  test_support::ChildProcess daemon_;
  std::string output_;
};

TEST_F(VmSysSvrProcess, TheProgramSeesProfileChangesMadeOutsideIt) {
  testing_support::SysfsTree tree;
  tree.PlatformProfile("balanced\n", "low-power balanced performance\n");
  testing_support::SetVmacpiSetting(L"Backend", L"sysfs");
  testing_support::SetVmacpiSetting(L"SysfsRoot", tree.root().wstring());

  // While no daemon runs, registration fails (the program tries again every 2500 ms).
  EXPECT_EQ(VmSysSvr_RegisterNotify(window_, kId), 0);
  StartDaemon();
  ASSERT_EQ(VmSysSvr_RegisterNotify(window_, kId), 1);
  ASSERT_TRUE(ReadUntil("registered")) << output_;

  // The firmware's hot key, or another program, switches the profile.
  std::ofstream(tree.root() / testing_support::SysfsTree::kProfile, std::ios::trunc)
      << "performance\n";
  ASSERT_TRUE(ReadUntil("level 2 changed outside the registered programs: told 1 window"))
      << output_;
  int events = 0;
  ASSERT_TRUE(WaitUntil([&] { return (events += TakeServiceEvents()) == 1; }));

  // The program's own switch is not reported back.
  ASSERT_EQ(AcpiInit(), 1u);
  ASSERT_EQ(AcpiSetItem(0x0F080001, 0, ACPI_SET_KEEP), 1u);
  ASSERT_TRUE(ReadUntil("level 0 was written by a registered program: not reported")) << output_;

  EXPECT_EQ(VmSysSvr_UnregisterNotify(window_, kId), 1);
  EXPECT_EQ(VmSysSvr_UnregisterNotify(window_, kId), 0);
  ASSERT_TRUE(ReadUntil("unregistered")) << output_;
  EXPECT_EQ(TakeServiceEvents(), 0);

  ASSERT_EQ(kill(daemon_.pid(), SIGTERM), 0);
  EXPECT_EQ(daemon_.Wait(20s), 0);
  EXPECT_FALSE(std::filesystem::exists(ServiceSocketPath()));
}

TEST_F(VmSysSvrProcess, TheProgramSeesTheSimulatedBoardChangedByAnotherProgram) {
  StartDaemon();
  ASSERT_EQ(VmSysSvr_RegisterNotify(window_, kId), 1);
  ASSERT_TRUE(ReadUntil("registered")) << output_;

  test_support::ChildProcess tool;
  ASSERT_TRUE(tool.Start({BinaryPath("skyramp-bios"), "set", "0x0F080001", "2"}));
  EXPECT_EQ(tool.Wait(20s), 0);
  ASSERT_TRUE(ReadUntil("level 2 changed outside")) << output_;
  int events = 0;
  ASSERT_TRUE(WaitUntil([&] { return (events += TakeServiceEvents()) == 1; }));
  EXPECT_EQ(VmSysSvr_UnregisterNotify(window_, kId), 1);
}

// A profile driver loaded after the daemon started: the daemon opens the board again until
// it has a level item, then watches it.
TEST_F(VmSysSvrProcess, WatchesAPlatformProfileThatAppearsLater) {
  testing_support::SysfsTree tree;
  tree.Write("class/dmi/id/board_name", "Later\n");
  testing_support::SetVmacpiSetting(L"Backend", L"sysfs");
  testing_support::SetVmacpiSetting(L"SysfsRoot", tree.root().wstring());
  StartDaemon();
  EXPECT_NE(output_.find("no level item"), std::string::npos) << output_;
  ASSERT_EQ(VmSysSvr_RegisterNotify(window_, kId), 1);
  ASSERT_TRUE(ReadUntil("registered")) << output_;

  tree.PlatformProfile("balanced\n", "quiet balanced performance\n");
  ASSERT_TRUE(ReadUntil("a level item appeared: Later")) << output_;
  ASSERT_TRUE(ReadUntil("watching ")) << output_;
  std::ofstream(tree.root() / testing_support::SysfsTree::kProfile, std::ios::trunc) << "quiet\n";
  ASSERT_TRUE(ReadUntil("level 0 changed outside the registered programs: told 1 window"))
      << output_;
  int events = 0;
  ASSERT_TRUE(WaitUntil([&] { return (events += TakeServiceEvents()) == 1; }));
  EXPECT_EQ(VmSysSvr_UnregisterNotify(window_, kId), 1);
}

// The desktop's power-profile service (the real power-profiles-daemon on a private system
// bus): changes made with powerprofilesctl are reported, the program's own are not, and the
// service going away and coming back is followed.
TEST_F(VmSysSvrProcess, ReportsChangesOfThePowerProfileService) {
  if (const std::string missing = test_support::PowerProfileWorld::Missing(); !missing.empty()) {
    GTEST_SKIP() << "needs " << missing;
  }
  test_support::PowerProfileWorld world;
  ASSERT_TRUE(world.Start("balanced", "quiet balanced performance")) << world.error();
  ASSERT_TRUE(world.StartService()) << world.error();
  testing_support::SetVmacpiSetting(L"Backend", L"ppd");
  StartDaemon();
  const std::string name = test_support::PowerProfileWorld::ServiceBusName();
  EXPECT_NE(output_.find("watching " + name), std::string::npos) << output_;
  ASSERT_EQ(VmSysSvr_RegisterNotify(window_, kId), 1);
  ASSERT_TRUE(ReadUntil("registered")) << output_;

  const auto powerprofilesctl = [](const char* profile) {
    test_support::ChildProcess tool;
    return tool.Start({"/usr/bin/powerprofilesctl", "set", profile}) && tool.Wait(20s) == 0;
  };
  ASSERT_TRUE(powerprofilesctl("power-saver"));
  ASSERT_TRUE(ReadUntil("level 0 changed outside the registered programs: told 1 window"))
      << output_;
  int events = 0;
  ASSERT_TRUE(WaitUntil([&] { return (events += TakeServiceEvents()) == 1; }));
  EXPECT_EQ(world.Profile(), "quiet");

  // The program's own switch is not reported back.
  ASSERT_EQ(AcpiInit(), 1u);
  ASSERT_EQ(AcpiSetItem(0x0F080001, 2, ACPI_SET_KEEP), 1u);
  ASSERT_TRUE(ReadUntil("level 2 was written by a registered program: not reported")) << output_;

  ASSERT_TRUE(world.StopService());
  ASSERT_TRUE(ReadUntil("the power-profile service " + name + " went away")) << output_;
  ASSERT_TRUE(world.StartService()) << world.error();
  ASSERT_TRUE(ReadUntil("the power-profile service " + name + " is there (again)")) << output_;
  ASSERT_TRUE(powerprofilesctl("balanced"));
  ASSERT_TRUE(ReadUntil("level 1 changed outside the registered programs: told 1 window"))
      << output_;
  ASSERT_TRUE(WaitUntil([&] { return (events += TakeServiceEvents()) >= 2; }));

  EXPECT_EQ(VmSysSvr_UnregisterNotify(window_, kId), 1);
  ASSERT_EQ(kill(daemon_.pid(), SIGTERM), 0);
  EXPECT_EQ(daemon_.Wait(20s), 0);
}

// With Backend auto the daemon takes the service when it runs; started while neither the
// service nor a platform profile is there, it takes the service once that starts.
TEST_F(VmSysSvrProcess, AutoTakesThePowerProfileServiceWhenItStarts) {
  if (const std::string missing = test_support::PowerProfileWorld::Missing(); !missing.empty()) {
    GTEST_SKIP() << "needs " << missing;
  }
  test_support::PowerProfileWorld world;
  ASSERT_TRUE(world.Start("balanced", "low-power balanced performance")) << world.error();
  testing_support::SysfsTree empty;
  testing_support::SetVmacpiSetting(L"Backend", L"auto");
  testing_support::SetVmacpiSetting(L"SysfsRoot", empty.root().wstring());
  StartDaemon();
  EXPECT_NE(output_.find("auto: no power-profile service and no platform profile"),
            std::string::npos)
      << output_;
  ASSERT_TRUE(world.StartService()) << world.error();
  const std::string name = test_support::PowerProfileWorld::ServiceBusName();
  ASSERT_TRUE(ReadUntil("a level item appeared: Power profiles (" + name + ")")) << output_;
  ASSERT_TRUE(ReadUntil("watching " + name)) << output_;
  test_support::ChildProcess tool;
  ASSERT_TRUE(tool.Start({"/usr/bin/powerprofilesctl", "set", "performance"}));
  EXPECT_EQ(tool.Wait(20s), 0);
  ASSERT_TRUE(ReadUntil("level 2 changed outside the registered programs")) << output_;
}

TEST_F(VmSysSvrProcess, SaysWhyItDoesNotStart) {
  StartDaemon();
  test_support::ChildProcess second;
  ASSERT_TRUE(second.Start({BinaryPath("vmsyssvr")}));
  EXPECT_EQ(second.Wait(20s), 3);

  testing_support::SetVmacpiSetting(L"Backend", L"nonsense");
  test_support::ChildProcess unready;
  ASSERT_TRUE(unready.Start({BinaryPath("vmsyssvr")}));
  std::string said;
  while (const auto line = unready.ReadLine(20s)) {
    said += *line + "\n";
  }
  EXPECT_EQ(unready.Wait(20s), 1);
  EXPECT_NE(said.find("unknown backend \"nonsense\""), std::string::npos) << said;

  test_support::ChildProcess help;
  ASSERT_TRUE(help.Start({BinaryPath("vmsyssvr"), "--help"}));
  const auto first = help.ReadLine(20s);
  EXPECT_EQ(first, "Usage: vmsyssvr [--help] [--version]");
  EXPECT_EQ(help.Wait(20s), 0);
}

}  // namespace
}  // namespace vemoservice
