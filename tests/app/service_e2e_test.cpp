// The service path end to end on a private X server: skyramp, the service daemon vmsyssvr and
// skyramp-ctl as the companion window, real processes in one prefix and runtime folder, without
// a case. A level changed outside the program — the firmware switching the platform profile of
// a sysfs test tree, another program setting the simulated board — reaches the program through
// the daemon: the companion is told, then the overlay shows the level that is current, and
// nothing is written. The program's own changes are not reported back, a registration that
// fails because the daemon is not there yet is retried until it comes, and the X server going
// away ends the program in order: its registration ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/shown_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/display_loss.h"
#include "tests/support/power_profile_world.h"
#include "tests/support/sysfs_tree.h"
#include "tests/support/vmacpi_settings.h"

// Last: the fixture brings Xlib, whose macros (None, Bool) clash with the platform's headers.
#include "tests/app/e2e_fixture.h"

namespace {

using namespace std::chrono_literals;
using skyramp::testing::ShownPicture;
using test_support::ChildProcess;
using testing_support::SetVmacpiSetting;
using testing_support::SysfsTree;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class ServiceEndToEnd : public skyramp::testing::ProgramEndToEnd {
 protected:
  // Starts the daemon and waits until it serves.
  void StartDaemon() {
    ASSERT_TRUE(daemon_.Start({VMSYSSVR_PATH}));
    ASSERT_TRUE(daemon_.ReadUntil("vmsyssvr: listening on ", kEventLimit)) << daemon_.transcript();
  }
  // Waits until the daemon says it took skyramp's registration.
  void WaitForRegistration() {
    ASSERT_TRUE(daemon_.ReadUntil("(\"7416C3CD-C93B-4555-82FE-3A4C4ECE0084\", process " +
                                      std::to_string(skyramp_.pid()) + ") registered",
                                  kEventLimit))
        << daemon_.transcript();
  }
  // Waits for the daemon's report of a level change it told skyramp of.
  void WaitForOutsideChange(int level) {
    ASSERT_TRUE(daemon_.ReadUntil("vmsyssvr: level " + std::to_string(level) +
                                      " changed outside the registered programs: told 1 window",
                                  kEventLimit))
        << daemon_.transcript();
  }
  // The overlay appears and holds the level's labelled picture, and the companion window was
  // told (the program tells it before it shows the level; the two are seen here in whichever
  // order they arrive).
  void ExpectShownAndTheCompanionTold(ChildProcess& companion, int level, const char* name) {
    ASSERT_TRUE(WaitForMapped(true, kEventLimit)) << "the overlay did not appear:\n"
                                                  << skyramp_.transcript();
    EXPECT_TRUE(WaitForPicture(ShownPicture(level, name), kEventLimit))
        << "the screen does not show level " << level;
    EXPECT_EQ(companion.ReadLine(kEventLimit), kCompanionLine);
  }
  // Closes skyramp, which unregisters on its way out.
  void CloseSkyramp() {
    EXPECT_EQ(Run({CTL_PATH, "close"}), 0);
    EXPECT_EQ(skyramp_.Wait(kEventLimit), 0);
    EXPECT_TRUE(daemon_.ReadUntil(") unregistered", kEventLimit)) << daemon_.transcript();
  }
  // The note the ACPI channel leaves in the runtime folder before each write.
  std::filesystem::path WriteNote() const { return runtime() / "skyramp" / "vmacpi-last-write"; }

  ChildProcess daemon_;
};

TEST_F(ServiceEndToEnd, TheFirmwaresProfileSwitchIsShownAndNothingIsWrittenBack) {
  SysfsTree tree;
  tree.PlatformProfile("balanced\n", "low-power balanced performance\n");
  SetVmacpiSetting(L"Backend", L"sysfs");
  SetVmacpiSetting(L"SysfsRoot", tree.root().wstring());
  ChildProcess companion;
  ASSERT_NO_FATAL_FAILURE(StartCompanion(companion));
  ASSERT_NO_FATAL_FAILURE(StartDaemon());
  ASSERT_NO_FATAL_FAILURE(StartSkyramp());
  ASSERT_NO_FATAL_FAILURE(WaitForRegistration());
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (balanced)");

  // The firmware's own hot key switches the profile: the kernel writes another name.
  tree.Write(SysfsTree::kProfile, "performance\n");
  const auto written = std::filesystem::last_write_time(tree.root() / SysfsTree::kProfile);
  ASSERT_NO_FATAL_FAILURE(WaitForOutsideChange(2));
  ASSERT_NO_FATAL_FAILURE(ExpectShownAndTheCompanionTold(companion, 2, "performance"));
  CloseSkyramp();

  // The program only read the profile.
  EXPECT_EQ(tree.Read(SysfsTree::kProfile), "performance\n");
  EXPECT_EQ(std::filesystem::last_write_time(tree.root() / SysfsTree::kProfile), written);
  EXPECT_FALSE(std::filesystem::exists(WriteNote()));
  companion.Kill();
  EXPECT_EQ(companion.ReadLine(kEventLimit), std::nullopt)
      << "the companion was told more than once";
}

TEST_F(ServiceEndToEnd, ARegistrationIsRetriedUntilTheDaemonComesAndOnlyOutsideChangesAreShown) {
  ChildProcess companion;
  ASSERT_NO_FATAL_FAILURE(StartCompanion(companion));
  // No daemon yet: the program's registration fails at start and is retried every 2500 ms.
  ASSERT_NO_FATAL_FAILURE(StartSkyramp());
  ASSERT_NO_FATAL_FAILURE(StartDaemon());
  ASSERT_NO_FATAL_FAILURE(WaitForRegistration());

  // Another program sets the simulated board.
  ASSERT_EQ(Run({BIOS_PATH, "set", "0x0F080001", "2"}), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForOutsideChange(2));
  ASSERT_NO_FATAL_FAILURE(ExpectShownAndTheCompanionTold(companion, 2, "Ivy Bridge 4.2G"));

  // The program's own change, asked for by the companion, is not reported back as an outside
  // change (the display of level 2 still holds, so it is not shown either).
  ASSERT_EQ(Run({CTL_PATH, "set-level", "1"}), 0);
  EXPECT_TRUE(
      daemon_.ReadUntil("vmsyssvr: level 1 was written by a registered program: "
                        "not reported",
                        kEventLimit))
      << daemon_.transcript();
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");
  CloseSkyramp();
  EXPECT_EQ(Count(daemon_.transcript(), "changed outside"), 1u) << daemon_.transcript();
  companion.Kill();
  EXPECT_EQ(companion.ReadLine(kEventLimit), std::nullopt)
      << "the companion was told more than once";
}

// The desktop's power-profile service (the real power-profiles-daemon on a private system bus,
// its platform profile in a umockdev testbed): a switch made in the desktop's power menu
// (powerprofilesctl) is shown, and the program's hot key and the companion switch the service,
// which writes the platform profile.
TEST_F(ServiceEndToEnd, OnThePowerProfileServiceTheDesktopAndTheProgramSwitchTheSameProfile) {
  if (const std::string missing = test_support::PowerProfileWorld::Missing(); !missing.empty()) {
    GTEST_SKIP() << "needs " << missing;
  }
  test_support::PowerProfileWorld world;
  ASSERT_TRUE(
      world.Start("balanced", "low-power quiet cool balanced balanced-performance performance"))
      << world.error();
  ASSERT_TRUE(world.StartService()) << world.error();
  SetVmacpiSetting(L"Backend", L"ppd");
  ChildProcess companion;
  ASSERT_NO_FATAL_FAILURE(StartCompanion(companion));
  ASSERT_NO_FATAL_FAILURE(StartDaemon());
  ASSERT_NO_FATAL_FAILURE(StartSkyramp());
  ASSERT_NO_FATAL_FAILURE(WaitForRegistration());
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (balanced)");

  // The desktop's power menu.
  ASSERT_EQ(Run({"/usr/bin/powerprofilesctl", "set", "power-saver"}), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForOutsideChange(0));
  ASSERT_NO_FATAL_FAILURE(ExpectShownAndTheCompanionTold(companion, 0, "power-saver"));
  EXPECT_EQ(world.Profile(), "low-power");
  ASSERT_TRUE(WaitForMapped(false, kEventLimit));

  // The hot key Alt+Shift+B selects level 1 through the service.
  Type({XK_Alt_L, XK_Shift_L, XK_b});
  ASSERT_NO_FATAL_FAILURE(ExpectShownAndTheCompanionTold(companion, 1, "balanced"));
  EXPECT_TRUE(world.WaitForProfile("balanced")) << world.Profile();
  EXPECT_TRUE(
      daemon_.ReadUntil("vmsyssvr: level 1 was written by a registered program: "
                        "not reported",
                        kEventLimit))
      << daemon_.transcript();
  ASSERT_TRUE(WaitForMapped(false, kEventLimit));

  // The companion window selects level 2.
  ASSERT_EQ(Run({CTL_PATH, "set-level", "2"}), 0);
  EXPECT_TRUE(world.WaitForProfile("performance")) << world.Profile();
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 2 (performance)");
  CloseSkyramp();
  EXPECT_EQ(Count(daemon_.transcript(), "changed outside"), 1u) << daemon_.transcript();
}

TEST_F(ServiceEndToEnd, AMachineWithoutAProfileOrFirmwareSettingsIsNotSupported) {
  SysfsTree tree;
  tree.Write("class/dmi/id/board_vendor", "Plain Boards Ltd.\n");
  tree.Write("class/dmi/id/board_name", "Desk 1\n");
  SetVmacpiSetting(L"Backend", L"sysfs");
  SetVmacpiSetting(L"SysfsRoot", tree.root().wstring());

  ASSERT_TRUE(skyramp_.Start({SKYRAMP_PATH}, true));
  const std::optional<std::string> box = skyramp_.ReadUntil("message box ", kEventLimit);
  ASSERT_TRUE(box) << skyramp_.transcript();
  EXPECT_TRUE(box->ends_with("]: This Model does not Support Skyramp!")) << *box;
  EXPECT_EQ(skyramp_.Wait(kEventLimit), 0) << skyramp_.transcript();
  while (skyramp_.ReadLine(kEventLimit)) {
  }
  EXPECT_EQ(Count(skyramp_.transcript(), "message box "), 1u) << skyramp_.transcript();
}

TEST_F(ServiceEndToEnd, TheXServerGoingAwayEndsTheRegistrationAndTheProgram) {
  ChildProcess companion;
  ASSERT_NO_FATAL_FAILURE(StartCompanion(companion));
  ASSERT_NO_FATAL_FAILURE(StartDaemon());
  ASSERT_NO_FATAL_FAILURE(StartSkyramp());
  ASSERT_NO_FATAL_FAILURE(WaitForRegistration());
  const std::string process = std::to_string(skyramp_.pid());

  // The test's own connection goes first: Xlib would end the test with the server.
  XCloseDisplay(display_);
  display_ = nullptr;
  server_.Stop();
  // One line on standard error, then an orderly end with a failure status, not a signal.
  EXPECT_TRUE(test_support::EndedInOrderAfterTheDisplayWent(skyramp_));
  EXPECT_TRUE(daemon_.ReadUntil(
      "(\"7416C3CD-C93B-4555-82FE-3A4C4ECE0084\", process " + process + ") unregistered",
      kEventLimit))
      << daemon_.transcript();
  // The companion window's tool ends as well, with its failure status.
  EXPECT_EQ(companion.Wait(kEventLimit), 1);
}

}  // namespace
