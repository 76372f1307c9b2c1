// The ACPI channel over the desktop's power-profile service: the real power-profiles-daemon on
// a private system bus, its platform profile in a umockdev testbed, polkit mocked
// (tests/support/power_profile_world.h). Through the backend, the channel's exported
// operations and the board tool.
#include <gtest/gtest.h>

#include <sstream>

#include "biositems/acpi_linked.h"
#include "platform/core/text.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/temp_prefix.h"
#include "suite/vmacpi/linux/ppd_backend.h"
#include "suite/vmacpi/sysfs_backend.h"
#include "suite/vmacpi/vmacpi_extras.h"
#include "tests/support/power_profile_world.h"
#include "tests/support/vmacpi_settings.h"
#include "tools/bios/bios_tool.h"

namespace vmacpi {
namespace {

using test_support::PowerProfileWorld;
using Texts = std::vector<std::string>;

// A machine whose driver offers six profiles.
constexpr const char* kSixProfiles =
    "low-power quiet cool balanced balanced-performance performance";

class PowerProfileServiceTest : public ::testing::Test {
 protected:
  // Skips rather than fails when Missing() names a tool the world cannot run without. Otherwise it
  // starts the world on balanced among six driver profiles, starts the real service, and sets
  // Backend to ppd so that AcpiInit picks the service.
  void SetUp() override {
    if (const std::string missing = PowerProfileWorld::Missing(); !missing.empty()) {
      GTEST_SKIP() << "needs " << missing;
    }
    ASSERT_TRUE(world_.Start("balanced", kSixProfiles)) << world_.error();
    ASSERT_TRUE(world_.StartService()) << world_.error();
    testing_support::SetVmacpiSetting(L"Backend", L"ppd");
  }
  // The exit status of one in-process tool run, together with everything it wrote to each stream.
  struct ToolRun {
    int status;
    std::string out;
    std::string err;
  };
  // Runs the board tool against the linked ACPI operations, as its command line would, and names
  // items through VmAcpiItemName. Both streams are captured so the tests can match the exact text.
  static ToolRun Tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status =
        tools::RunBiosTool(args, biositems::LinkedAcpiOperations(), out, err, &VmAcpiItemName);
    return {status, out.str(), err.str()};
  }
  // Only the low bit of AcpiGetItem's result is taken as success. Any result with that bit clear
  // reads as nullopt, so a timeout and a missing service look the same here.
  static std::optional<std::uint32_t> Level() {
    std::uint32_t value = 0;
    return (AcpiGetItem(kLevelItemId, &value) & 1) ? std::optional<std::uint32_t>(value)
                                                   : std::nullopt;
  }
  // The 128-byte buffer has its capacity passed in. Any result other than 1 gives an empty name,
  // which no expected name equals.
  static std::string ItemName(std::uint32_t id) {
    char name[128] = {};
    std::uint32_t capacity = sizeof name;
    return VmAcpiItemName(id, name, &capacity) == 1 ? name : "";
  }
  // Each recorded wide line is converted to UTF-8 and searched for the fragment, so a message
  // counts even inside a longer line.
  bool DebugSaid(const platform::testing::RecordingDebugOutput& debug, const std::string& part) {
    for (const std::wstring& line : debug.lines()) {
      if (platform::WideToUtf8(line).find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  PowerProfileWorld world_;
};

// The driver offers six profiles, yet the backend shows the service's three names. The value is 1
// because the world starts on balanced, and everything sits in one group.
TEST_F(PowerProfileServiceTest, SixProfilesShowAsTheServicesThreeLevels) {
  std::vector<std::string> problems;
  auto backend = PpdBackend::Open(problems);
  ASSERT_NE(backend, nullptr) << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ(backend->name().bus_name, PowerProfileWorld::ServiceBusName());
  const BoardItem* level = backend->board().FindItem(kLevelItemId);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->texts, (Texts{"power-saver", "balanced", "performance"}));
  EXPECT_EQ(backend->GetValue(*level), 1u);
  EXPECT_EQ(backend->board().groups.size(), 1u);

  const ToolRun run = Tool({"list"});
  EXPECT_EQ(run.status, tools::kExitOk) << run.err;
  // The tool's list row shows the level item's id, type, name with bus name and current value,
  // then one indented line per position.
  EXPECT_NE(
      run.out.find("  0x0F080001  string   ActiveProfile (" + PowerProfileWorld::ServiceBusName() +
                   "): value 1 (balanced)\n"
                   "      0  power-saver\n      1  balanced\n      2  performance\n"),
      std::string::npos)
      << run.out;
}

TEST_F(PowerProfileServiceTest, ALevelSetThroughTheChannelReachesTheServiceAndTheProfile) {
  ASSERT_EQ(AcpiInit(), 1u);
  // value starts at 9 so that the check below proves the call wrote it. positions comes back as
  // the level's count of 3.
  std::uint32_t value = 9, positions = 0;
  ASSERT_EQ(AcpiGetItemEx(kLevelItemId, &value, &positions), 1u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(positions, 3u);

  // The tool, as a user would.
  ToolRun run = Tool({"set", "0x0F080001", "0"});
  EXPECT_EQ(run.status, tools::kExitOk) << run.err;
  EXPECT_EQ(run.out, "0x0F080001 = 0 (power-saver)\n");
  // On this driver, position 0 (power-saver) has to reach the platform profile as low-power.
  // WaitForProfile polls because the service applies it asynchronously.
  EXPECT_TRUE(world_.WaitForProfile("low-power")) << world_.Profile();

  // The program's own write (hot key, companion, case switch all end in AcpiSetItem).
  ASSERT_EQ(AcpiSetItem(kLevelItemId, 2, ACPI_SET_KEEP), 1u);
  EXPECT_EQ(Level(), 2u);
  EXPECT_TRUE(world_.WaitForProfile("performance")) << world_.Profile();
  // Position 3 is one past the three levels, so the write is refused with 0.
  EXPECT_EQ(AcpiSetItem(kLevelItemId, 3, ACPI_SET_KEEP), 0u);
}

TEST_F(PowerProfileServiceTest, PolkitsRefusalIsAWriteThatNeedsMoreRights) {
  // The mocked polkit now refuses the switch action, so the service rejects writes.
  ASSERT_TRUE(world_.AllowSwitching(false)) << world_.error();
  ASSERT_EQ(AcpiInit(), 1u);
  // A refusal must come back as ACPI_SET_DENIED, not as a plain failure, so that callers can tell
  // missing rights apart.
  EXPECT_EQ(AcpiSetItem(kLevelItemId, 0, ACPI_SET_KEEP), ACPI_SET_DENIED);
  const ToolRun run = Tool({"set", "0x0F080001", "2"});
  EXPECT_EQ(run.status, tools::kExitDenied);
  EXPECT_NE(run.err.find("needs more rights"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("polkit"), std::string::npos) << run.err;
  // The action of the daemon that refused, not that of another version.
  EXPECT_NE(run.err.find("(" + PowerProfileWorld::ServiceBusName() + ".switch-profile;"),
            std::string::npos)
      << run.err;
  // Neither the level nor the platform profile moved after the two refused writes.
  EXPECT_EQ(Level(), 1u);
  EXPECT_EQ(world_.Profile(), "balanced");
}

TEST_F(PowerProfileServiceTest, AServiceThatDoesNotAnswerMakesCallsFailNotHang) {
  ASSERT_EQ(AcpiInit(), 1u);
  // While frozen, the service holds its name but never replies. The test checks that reads and
  // writes come back failed instead of blocking.
  world_.FreezeService(true);
  // Each call gives up after its second.
  EXPECT_EQ(Level(), std::nullopt);
  EXPECT_EQ(AcpiSetItem(kLevelItemId, 0, ACPI_SET_KEEP) & 1, 0u);
  world_.FreezeService(false);
  // It answers again (and may yet carry out the write it received while it stood still).
  EXPECT_TRUE(Level().has_value());
}

TEST_F(PowerProfileServiceTest, TheServiceGoingAndComingIsFollowed) {
  ASSERT_EQ(AcpiInit(), 1u);
  ASSERT_TRUE(world_.StopService());
  EXPECT_EQ(Level(), std::nullopt);
  EXPECT_EQ(AcpiSetItem(kLevelItemId, 2, ACPI_SET_KEEP), 0u);
  ASSERT_TRUE(world_.StartService()) << world_.error();
  // The restarted service is picked up without another AcpiInit. It reads 1 because the fresh
  // service starts on balanced again.
  EXPECT_EQ(Level(), 1u);
  ASSERT_EQ(AcpiSetItem(kLevelItemId, 2, ACPI_SET_KEEP), 1u);
  EXPECT_TRUE(world_.WaitForProfile("performance")) << world_.Profile();
}

TEST_F(PowerProfileServiceTest, AutoTakesTheServiceThenSysfs) {
  testing_support::SetVmacpiSetting(L"Backend", L"auto");
  // Points the sysfs fallback at the testbed's tree, so that auto has a platform profile to fall
  // back to once the service is gone.
  testing_support::SetVmacpiSetting(L"SysfsRoot", world_.sysfs_root().wstring());
  {
    platform::testing::RecordingDebugOutput debug;
    ASSERT_EQ(AcpiInit(), 1u);
    EXPECT_TRUE(
        DebugSaid(debug, "auto: the power-profile service " + PowerProfileWorld::ServiceBusName()));
    EXPECT_EQ(ItemName(kLevelItemId),
              "ActiveProfile (" + PowerProfileWorld::ServiceBusName() + ")");
  }
  ASSERT_TRUE(world_.StopService());
  {
    platform::testing::RecordingDebugOutput debug;
    // With the service stopped, the same auto setting now lands on sysfs, and it reads balanced as
    // level 1.
    ASSERT_EQ(AcpiInit(), 1u);
    EXPECT_TRUE(DebugSaid(debug, "auto: sysfs"));
    EXPECT_EQ(ItemName(kLevelItemId), "performance level (platform_profile)");
    EXPECT_EQ(Level(), 1u);
  }
  // A board file named in the settings always wins.
  testing_support::SetVmacpiSetting(L"Board", L"/nonexistent/my.board");
  // The named board file does not exist, and AcpiInit fails rather than falling back to either
  // backend.
  EXPECT_EQ(AcpiInit(), 0u);
  // An explicit ppd without the service: the channel is not ready, and says why.
  testing_support::SetVmacpiSetting(L"Board", L"");
  testing_support::SetVmacpiSetting(L"Backend", L"ppd");
  platform::testing::RecordingDebugOutput debug;
  EXPECT_EQ(AcpiInit(), 0u);
  EXPECT_TRUE(DebugSaid(debug, "no power-profile service on the system bus"));
}

// Answers the real service never gives, from a stand-in that owns its name.
class OddPowerProfileServiceTest : public ::testing::Test {
 protected:
  // No Backend setting is made here. The tests open PpdBackend directly against a fake service
  // whose properties they set.
  void SetUp() override {
    if (const std::string missing = PowerProfileWorld::Missing(); !missing.empty()) {
      GTEST_SKIP() << "needs " << missing;
    }
    ASSERT_TRUE(world_.Start("balanced", "quiet balanced performance")) << world_.error();
    ASSERT_TRUE(world_.StartFakeService()) << world_.error();
  }
  PowerProfileWorld world_;
};

TEST_F(OddPowerProfileServiceTest, AnUnknownActiveProfileReadsAsAFailure) {
  // The list holds a duplicate, a name with a space, a 65-character name and an unknown name. The
  // active profile, overdrive, is not in the list at all.
  ASSERT_TRUE(world_.SetFakeProperties({"power-saver", "balanced", "performance", "balanced",
                                        "has space", std::string(65, 'x'), "turbo"},
                                       "overdrive"))
      << world_.error();
  std::vector<std::string> problems;
  auto backend = PpdBackend::Open(problems);
  ASSERT_NE(backend, nullptr) << (problems.empty() ? "" : problems[0]);
  const BoardItem* level = backend->board().FindItem(kLevelItemId);
  ASSERT_NE(level, nullptr);
  // Names listed twice, with spaces or too long are left out; the service's order stays.
  EXPECT_EQ(level->texts, (Texts{"power-saver", "balanced", "performance", "turbo"}));
  // An active profile outside the kept names cannot be placed, so the read yields nullopt.
  EXPECT_EQ(backend->GetValue(*level), std::nullopt);
  // Position 3 is turbo, the last kept name, and reading back gives that position.
  ASSERT_EQ(backend->SetValue(*level, 3), WriteResult::Done);
  EXPECT_EQ(backend->GetValue(*level), 3u);
  // Position 4 is past the four kept names and fails without a call being made.
  EXPECT_EQ(backend->SetValue(*level, 4), WriteResult::Failed);
}

TEST_F(OddPowerProfileServiceTest, AServiceWithoutProfilesIsNoBackend) {
  // With an empty Profiles list, Open returns nullptr and leaves the reason as its last problem.
  ASSERT_TRUE(world_.SetFakeProperties({}, "balanced")) << world_.error();
  std::vector<std::string> problems;
  EXPECT_EQ(PpdBackend::Open(problems), nullptr);
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems.back().find("the Profiles of net.hadess.PowerProfiles cannot be read"),
            std::string::npos)
      << problems.back();
}

}  // namespace
}  // namespace vmacpi
