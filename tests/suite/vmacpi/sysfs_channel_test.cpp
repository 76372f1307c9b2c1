// The ACPI channel stand-in with the sysfs backend, through its exported operations, the BIOS
// item layer and the board tool, on test trees.
#include <gtest/gtest.h>

#include <sstream>

#include "biositems/acpi_linked.h"
#include "biositems/group_item_walker.h"
#include "platform/core/text.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/temp_prefix.h"
#include "suite/vmacpi/sysfs_backend.h"
#include "suite/vmacpi/vmacpi_extras.h"
#include "suite/vmacpi/write_record.h"
#include "tests/support/sysfs_tree.h"
#include "tests/support/vmacpi_settings.h"
#include "tools/bios/bios_tool.h"

namespace vmacpi {
namespace {

using testing_support::SysfsTree;

// The members are built before SetUp runs, so tree_.root() is already known when SetUp hands it to
// the channel as its SysfsRoot setting.
class SysfsChannelTest : public ::testing::Test {
 protected:
  // Both settings are in place before a test calls AcpiInit, so the channel opens on the sysfs
  // backend over this test's tree. A test may overwrite SysfsRoot afterwards, as the missing-root
  // test does.
  void SetUp() override {
    testing_support::SetVmacpiSetting(L"Backend", L"sysfs");
    testing_support::SetVmacpiSetting(L"SysfsRoot", tree_.root().wstring());
  }
  struct ToolRun {
    int status;
    std::string out;
    std::string err;
  };
  // Runs the board tool in process and captures both of its streams. acpi defaults to the linked
  // operations; a test can pass a copy with one operation swapped. VmAcpiItemName is passed so the
  // tool can name items.
  static ToolRun Tool(const std::vector<std::string>& args,
                      biositems::AcpiOperations acpi = biositems::LinkedAcpiOperations()) {
    std::ostringstream out, err;
    const int status = tools::RunBiosTool(args, acpi, out, err, &VmAcpiItemName);
    return {status, out.str(), err.str()};
  }
  // The program's support check: the first item of group 15 whose item number is 1.
  static bool Supported() {
    biositems::GroupItemWalker walker(biositems::LinkedAcpiOperations());
    // A group that fails to open counts as unsupported, the same as an open group with no item 1.
    if (!walker.Open(15)) {
      return false;
    }
    for (; !walker.AtEnd(); walker.Next()) {
      // The low 16 bits are the item number: 0x0F080001 & 0xFFFF is 1, so the level item in group
      // 15 is the one that makes the machine supported.
      if ((walker.CurrentId() & 0xFFFFu) == 1) {
        return true;
      }
    }
    return false;
  }

  platform::testing::TempPrefix prefix_;
  SysfsTree tree_;
};

TEST_F(SysfsChannelTest, SwitchesThePlatformProfileThroughTheLevelItem) {
  tree_.PlatformProfile("balanced\n", "low-power balanced performance\n");
  ASSERT_EQ(AcpiInit(), 1u);
  EXPECT_TRUE(Supported());
  // value starts at 9 so the check below shows the call wrote it. The file reads balanced, which
  // is choice 1 of the 3 in low-power balanced performance.
  std::uint32_t value = 9, positions = 0;
  ASSERT_EQ(AcpiGetItemEx(kLevelItemId, &value, &positions), 1u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(positions, 3u);
  // Position 3 is one past the last of the three (0 to 2), so this set fails. Position 2 then
  // writes performance with a newline.
  EXPECT_EQ(AcpiSetItem(kLevelItemId, 3, ACPI_SET_KEEP), 0u);
  ASSERT_EQ(AcpiSetItem(kLevelItemId, 2, ACPI_SET_KEEP), 1u);
  EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "performance\n");
  // The write is on record for the service daemon.
  const auto record = ReadWriteRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(record->id, kLevelItemId);
  EXPECT_EQ(record->value, 2u);

  char name[64];
  std::uint32_t capacity = sizeof name;
  ASSERT_EQ(VmAcpiItemName(kLevelItemId, name, &capacity), 1u);
  EXPECT_STREQ(name, "performance level (platform_profile)");
  // With 3 bytes the call fails and reports the size it needs: 36 characters of name plus the
  // terminator, 37.
  capacity = 3;
  EXPECT_EQ(VmAcpiItemName(kLevelItemId, name, &capacity), 0u);
  EXPECT_EQ(capacity, 37u);

  // A profile the item does not have reads as a failure.
  tree_.Write(SysfsTree::kProfile, "custom\n");
  EXPECT_EQ(AcpiGetItem(kLevelItemId, &value), 0u);
}

TEST_F(SysfsChannelTest, AMachineWithoutAPlatformProfileIsNotSupported) {
  // The tree has a thinklmi attribute but no platform_profile file, so init succeeds while group
  // 15 has no item 1.
  tree_.Attribute(
      "thinklmi", "WakeOnLAN",
      {{"type", "enumeration\n"}, {"current_value", "On\n"}, {"possible_values", "On;Off"}});
  platform::testing::RecordingDebugOutput debug;
  ASSERT_EQ(AcpiInit(), 1u);
  EXPECT_FALSE(Supported());
  ASSERT_FALSE(debug.lines().empty());
  // The first debug line the channel writes says that the profile is missing.
  EXPECT_NE(debug.lines()[0].find(L"vmacpi: sysfs: no platform profile"), std::wstring::npos);
  std::uint8_t buffer[ACPI_LIST_CAPACITY];
  std::uint32_t capacity = sizeof buffer;
  // A nonzero result for group 16 shows that init left the rest of the channel usable without the
  // profile.
  EXPECT_NE(AcpiGGrp(16, buffer, &capacity), 0u);
}

TEST_F(SysfsChannelTest, AFailedWriteLeavesNoRecord) {
  tree_.PlatformProfile("balanced\n", "balanced performance\n");
  ASSERT_EQ(AcpiInit(), 1u);
  // The profile file turned into a folder after the channel opened: nothing can be written.
  std::filesystem::remove(tree_.root() / SysfsTree::kProfile);
  std::filesystem::create_directories(tree_.root() / SysfsTree::kProfile);
  // The write itself fails, so no record may exist for the daemon either.
  EXPECT_EQ(AcpiSetItem(kLevelItemId, 1, ACPI_SET_KEEP), 0u);
  EXPECT_FALSE(ReadWriteRecord());
}

TEST_F(SysfsChannelTest, AMissingRootMakesTheChannelUnready) {
  // This replaces the root that SetUp set with a path under the tree that does not exist, before
  // init runs.
  testing_support::SetVmacpiSetting(L"SysfsRoot", (tree_.root() / "missing").wstring());
  platform::testing::RecordingDebugOutput debug;
  // Init returns 0, and its first debug line names the setting the bad path came from.
  EXPECT_EQ(AcpiInit(), 0u);
  ASSERT_FALSE(debug.lines().empty());
  EXPECT_NE(debug.lines()[0].find(L"is not a folder (SysfsRoot setting)"), std::wstring::npos);
}

TEST_F(SysfsChannelTest, TheBoardToolListsAndSetsTheItems) {
  tree_.PlatformProfile("quiet\n", "quiet performance\n");
  tree_.Attribute("thinklmi", "WakeOnLAN",
                  {{"type", "enumeration\n"},
                   {"current_value", "On\n"},
                   {"possible_values", "On;Off"},
                   {"display_name", "Wake on LAN\n"}});
  ToolRun run = Tool({"list"});
  EXPECT_EQ(run.status, tools::kExitOk) << run.err;
  // Both items read the same profile file. Item 1, the level, labels the quiet choice power-saver;
  // item 2 lists the raw choices. Both read value 0 because the file says quiet.
  EXPECT_NE(run.out.find("Group 15\n"
                         "  0x0F080001  string   performance level (platform_profile): value 0 "
                         "(power-saver)\n"
                         "      0  power-saver\n      1  performance\n"
                         "  0x0F080002  string   platform_profile: value 0 (quiet)\n"
                         "      0  quiet\n      1  performance\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("thinklmi/WakeOnLAN (Wake on LAN): value 0 (On)"), std::string::npos)
      << run.out;

  // Both sets land in the same profile file: item 1 at 1 writes performance, then item 2 at 0
  // writes quiet back.
  run = Tool({"set", "0x0F080001", "1"});
  EXPECT_EQ(run.status, tools::kExitOk) << run.err;
  EXPECT_EQ(run.out, "0x0F080001 = 1 (performance)\n");
  EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "performance\n");
  run = Tool({"set", "0x0F080002", "0"});
  EXPECT_EQ(run.status, tools::kExitOk) << run.err;
  EXPECT_EQ(run.out, "0x0F080002 = 0 (quiet)\n");
  EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "quiet\n");
}

// A channel whose writes the system refuses for want of rights.
std::uint32_t DeniedSetItem(std::uint32_t, std::uint32_t, std::uint32_t) {
  return ACPI_SET_DENIED;
}

TEST_F(SysfsChannelTest, TheBoardToolSaysWhenAWriteNeedsMoreRights) {
  tree_.PlatformProfile("quiet\n", "quiet performance\n");
  // Only set_item is replaced, so reads still go through the linked channel. The refused write
  // leaves quiet in the file.
  biositems::AcpiOperations acpi = biositems::LinkedAcpiOperations();
  acpi.set_item = &DeniedSetItem;
  const ToolRun run = Tool({"set", "0x0F080001", "1"}, acpi);
  // A denied write gets its own exit status, and the error text says what rights it needs.
  EXPECT_EQ(run.status, tools::kExitDenied);
  EXPECT_NE(run.err.find("needs more rights"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Switching profiles without root"), std::string::npos) << run.err;
  EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "quiet\n");
}

}  // namespace
}  // namespace vmacpi
