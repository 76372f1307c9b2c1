// The sysfs backend over test trees in the layout of real machines, and the parsing of
// attribute files.
#include "suite/vmacpi/sysfs_backend.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <set>

#include "biositems/acpi_channel.h"
#include "suite/vmacpi/description.h"
#include "tests/support/sysfs_tree.h"

namespace vmacpi {
namespace {

using testing_support::SysfsTree;
using Texts = std::vector<std::string>;

// A literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's terminating NUL, so dropping one byte keeps every embedded NUL but not
  // the end marker.
  return std::string(literal, N - 1);
}

// A laptop with firmware attributes of every type, in the layout of dell-wmi-sysman.
void WriteAttributesOfEveryType(const SysfsTree& tree) {
  // Covers each attribute type, an auth folder and pending_reboot, plus the DMI vendor and board
  // name used for the board's name.
  const std::string device = "dell-wmi-sysman";
  tree.Attribute(device, "SecureBoot",
                 {{"type", "enumeration\n"},
                  {"current_value", "Enabled\n"},
                  {"possible_values", "Enabled;Disabled;\n"},
                  {"display_name", "Secure Boot\n"}});
  tree.Attribute(device, "PrimaryBattChargeStart",
                 {{"type", "integer\n"},
                  {"current_value", "75\n"},
                  {"min_value", "50\n"},
                  {"max_value", "95\n"},
                  {"scalar_increment", "1\n"}});
  tree.Attribute(device, "FanSpeedLimit",
                 {{"type", "integer\n"},
                  {"current_value", "40\n"},
                  {"min_value", "0\n"},
                  {"max_value", "100\n"},
                  {"scalar_increment", "5\n"}});
  tree.Attribute(device, "AssetTag",
                 {{"type", "string\n"},
                  {"current_value", "ABC-123\n"},
                  {"min_length", "0\n"},
                  {"max_length", "64\n"}});
  tree.Attribute(device, "BootOrder",
                 {{"type", "ordered-list\n"},
                  {"current_value", "Windows Boot Manager;UEFI HTTP\n"},
                  {"elements", "Windows Boot Manager;UEFI HTTP\n"}});
  tree.Write("class/firmware-attributes/dell-wmi-sysman/attributes/pending_reboot", "0\n");
  tree.Write("class/firmware-attributes/dell-wmi-sysman/authentication/Admin/is_enabled", "0\n");
  tree.Write("class/dmi/id/board_vendor", "Dell Inc.\n");
  tree.Write("class/dmi/id/board_name", "0XYZ12\n");
}

// Wraps the real files: refuses every write for want of rights, or takes writes without
// changing anything (a kernel that ignores a value), as root could not be made to see.
class InterferingFiles final : public SysfsFiles {
 public:
  // Deny answers every write with Denied. Ignore reports Done but never touches the file, so a
  // backend that checks by reading back sees the old value.
  enum class Mode { Deny, Ignore };
  explicit InterferingFiles(Mode mode) : mode_(mode) {}
  std::optional<std::string> Read(const std::filesystem::path& file) override {
    // Reads, folder listings and folder checks go to the real files, so only writing is faked.
    return real_->Read(file);
  }
  WriteResult Write(const std::filesystem::path& file, std::string_view bytes) override {
    // Each attempted write is recorded as the file name plus the exact bytes, newline included.
    writes_.emplace_back(file.filename().string() + ": " + std::string(bytes));
    return mode_ == Mode::Deny ? WriteResult::Denied : WriteResult::Done;
  }
  std::vector<std::string> Folders(const std::filesystem::path& folder) override {
    return real_->Folders(folder);
  }
  bool IsFolder(const std::filesystem::path& path) override { return real_->IsFolder(path); }

  const Texts& writes() const { return writes_; }

 private:
  Mode mode_;
  std::unique_ptr<SysfsFiles> real_ = MakeSysfsFiles();
  Texts writes_;
};

class SysfsBackendTest : public ::testing::Test {
 protected:
  // Notes are cleared first so that NotesMention only sees what this open reported.
  std::unique_ptr<SysfsBackend> Open(std::unique_ptr<SysfsFiles> files = MakeSysfsFiles()) {
    notes_.clear();
    return std::make_unique<SysfsBackend>(tree_.root(), std::move(files), notes_);
  }
  // Matches either the exact name or the name followed by a parenthesized display name, as in
  // "dell-wmi-sysman/SecureBoot (Secure Boot)".
  static const BoardItem* Named(const SysfsBackend& backend, const std::string& name) {
    for (const BoardGroup& group : backend.board().groups) {
      for (const BoardItem& item : group.items) {
        if (item.name == name || item.name.starts_with(name + " (")) {
          return &item;
        }
      }
    }
    return nullptr;
  }
  bool NotesMention(const std::string& part) const {
    for (const std::string& note : notes_) {
      if (note.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  SysfsTree tree_;
  std::vector<std::string> notes_;
};

// With only platform_profile present, there is one group numbered 15. It holds the level item
// first and the raw profile list second.
TEST_F(SysfsBackendTest, MachineWithAPlatformProfileOnlyHasGroup15) {
  tree_.PlatformProfile("balanced\n", "low-power balanced performance\n");
  auto backend = Open();
  ASSERT_EQ(backend->board().groups.size(), 1u);
  const BoardGroup& group = backend->board().groups[0];
  EXPECT_EQ(group.number, 15u);
  ASSERT_EQ(group.items.size(), 2u);
  const BoardItem& level = group.items[0];
  EXPECT_EQ(level.id, kLevelItemId);
  EXPECT_EQ(level.type, ItemType::String);
  EXPECT_EQ(level.texts, (Texts{"power-saver", "balanced", "performance"}));
  EXPECT_EQ(level.name, "performance level (platform_profile)");
  EXPECT_EQ(backend->GetValue(level), 1u);
  EXPECT_EQ(backend->board().name, "Linux firmware (sysfs)");
  const BoardItem& list = group.items[1];
  EXPECT_EQ(list.id, kProfileListItemId);
  EXPECT_EQ(list.name, "platform_profile");
  EXPECT_EQ(list.texts, (Texts{"low-power", "balanced", "performance"}));

  // Level 2 (performance) writes performance plus a newline, and both items then read position 2.
  EXPECT_EQ(backend->SetValue(level, 2), WriteResult::Done);
  EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "performance\n");
  EXPECT_EQ(backend->GetValue(level), 2u);
  EXPECT_EQ(backend->GetValue(list), 2u);
  // A change made elsewhere counts at once.
  tree_.Write(SysfsTree::kProfile, "low-power\n");
  // The value is read from the file on each call, so an outside write shows up immediately.
  EXPECT_EQ(backend->GetValue(level), 0u);

  // Both items watch the same profile file, marked as one whose changes the kernel announces.
  for (const BoardItem* item : {&level, &list}) {
    const auto watches = backend->Watches(*item);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].file, tree_.root() / SysfsTree::kProfile);
    EXPECT_TRUE(watches[0].kernel_notifies);
  }
}

// Every machine shows at most three levels, named as the desktop's power menu names them,
// whatever profiles its driver offers.
TEST_F(SysfsBackendTest, ProfilesMapToThreeLevels) {
  struct Case {
    const char* choices;
    Texts levels;
    Texts written;  // the profile each level writes
  };
  // Across these cases, power-saver prefers low-power, then quiet, then cool, and performance
  // prefers performance over balanced-performance. A level with no candidate is left out; for
  // example, "balanced performance" has only two levels.
  const Case cases[] = {
      {"low-power quiet balanced balanced-performance performance cool",
       {"power-saver", "balanced", "performance"},
       {"low-power", "balanced", "performance"}},
      {"quiet balanced performance",
       {"power-saver", "balanced", "performance"},
       {"quiet", "balanced", "performance"}},
      {"cool quiet balanced balanced-performance",
       {"power-saver", "balanced", "performance"},
       {"quiet", "balanced", "balanced-performance"}},
      {"cool balanced", {"power-saver", "balanced"}, {"cool", "balanced"}},
      {"balanced performance", {"balanced", "performance"}, {"balanced", "performance"}},
      {"low-power performance custom",
       {"power-saver", "performance"},
       {"low-power", "performance"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choices);
    tree_.PlatformProfile("balanced\n", std::string(c.choices) + "\n");
    auto backend = Open();
    const BoardItem* level = backend->board().FindItem(kLevelItemId);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->texts, c.levels);
    for (std::uint32_t i = 0; i < c.written.size(); ++i) {
      ASSERT_EQ(backend->SetValue(*level, i), WriteResult::Done);
      EXPECT_EQ(tree_.Read(SysfsTree::kProfile), c.written[i] + "\n");
      EXPECT_EQ(backend->GetValue(*level), i);
    }
    // One past the last level fails, for example position 2 when there are two levels.
    EXPECT_EQ(backend->SetValue(*level, static_cast<std::uint32_t>(c.written.size())),
              WriteResult::Failed);
  }

  // Reading: every profile of a level reads as that level; others read as none.
  tree_.PlatformProfile("balanced\n",
                        "low-power quiet cool balanced balanced-performance performance custom "
                        "max-power\n");
  auto backend = Open();
  const BoardItem* level = backend->board().FindItem(kLevelItemId);
  ASSERT_NE(level, nullptr);
  // Position expected for each current profile. Unknown names and an empty file give nullopt.
  const std::pair<const char*, std::optional<std::uint32_t>> reads[] = {
      {"low-power", 0},
      {"quiet", 0},
      {"cool", 0},
      {"balanced", 1},
      {"balanced-performance", 2},
      {"performance", 2},
      {"custom", std::nullopt},
      {"max-power", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [profile, value] : reads) {
    tree_.Write(SysfsTree::kProfile, std::string(profile) + "\n");
    EXPECT_EQ(backend->GetValue(*level), value) << profile;
  }
  // The full list still reaches every profile.
  const BoardItem* list = backend->board().FindItem(kProfileListItemId);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->texts, (Texts{"low-power", "quiet", "cool", "balanced", "balanced-performance",
                                "performance", "custom", "max-power"}));
  // Position 4 of the full list is balanced-performance, which is written as is and then reads as
  // level 2.
  ASSERT_EQ(backend->SetValue(*list, 4), WriteResult::Done);
  EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "balanced-performance\n");
  EXPECT_EQ(backend->GetValue(*level), 2u);

  // A machine whose profiles belong to no level has the full list but no level item.
  tree_.PlatformProfile("custom\n", "custom\n");
  backend = Open();
  // custom matches no level, so only the full list item exists, and a note explains the absence.
  EXPECT_EQ(backend->board().FindItem(kLevelItemId), nullptr);
  EXPECT_NE(backend->board().FindItem(kProfileListItemId), nullptr);
  EXPECT_TRUE(NotesMention("no level item"));
}

// Kernels from 6.14 on show each profile driver as an object of class/platform-profile
// (profile, choices, name), besides the firmware/acpi file that drives them all.
TEST_F(SysfsBackendTest, PlatformProfileObjectsOfNewerKernels) {
  // Writes one class/platform-profile object with the three files that a driver's object carries.
  const auto object = [&](const std::string& folder, const std::string& driver,
                          const std::string& current, const std::string& choices) {
    tree_.Write("class/platform-profile/" + folder + "/name", driver + "\n");
    tree_.Write("class/platform-profile/" + folder + "/profile", current + "\n");
    tree_.Write("class/platform-profile/" + folder + "/choices", choices + "\n");
  };
  object("platform-profile-1", "amd-pmf", "balanced", "low-power balanced performance");
  object("platform-profile-0", "ideapad", "balanced", "quiet balanced performance");
  // The firmware/acpi file offers the choices both drivers have.
  tree_.PlatformProfile("balanced\n", "balanced performance\n");
  // Items come as level, platform_profile list, then one list per object, sorted by folder name.
  // Object 0 comes first even though it was written second.
  auto backend = Open();
  const BoardGroup* group = backend->board().FindGroup(15);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->items.size(), 4u);
  // The level follows the firmware/acpi choices, balanced and performance, so it has just two
  // positions.
  EXPECT_EQ(group->items[0].texts, (Texts{"balanced", "performance"}));
  EXPECT_EQ(group->items[1].name, "platform_profile");
  EXPECT_EQ(group->items[2].id, kProfileListItemId + 1);
  EXPECT_EQ(group->items[2].name, "platform-profile-0 (ideapad)");
  EXPECT_EQ(group->items[2].texts, (Texts{"quiet", "balanced", "performance"}));
  EXPECT_EQ(group->items[3].name, "platform-profile-1 (amd-pmf)");
  ASSERT_EQ(backend->SetValue(group->items[2], 0), WriteResult::Done);
  EXPECT_EQ(tree_.Read("class/platform-profile/platform-profile-0/profile"), "quiet\n");
  // amd-pmf's balanced is position 1 in "low-power balanced performance".
  EXPECT_EQ(backend->GetValue(group->items[3]), 1u);

  // Without the firmware/acpi file the first object carries the level item.
  std::filesystem::remove_all(tree_.root() / "firmware");
  backend = Open();
  const BoardItem* level = backend->board().FindItem(kLevelItemId);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->name, "performance level (platform-profile-0 (ideapad))");
  EXPECT_EQ(level->texts, (Texts{"power-saver", "balanced", "performance"}));
  EXPECT_EQ(backend->GetValue(*level), 0u);
  ASSERT_EQ(backend->SetValue(*level, 2), WriteResult::Done);
  EXPECT_EQ(tree_.Read("class/platform-profile/platform-profile-0/profile"), "performance\n");
  const auto watches = backend->Watches(*level);
  ASSERT_EQ(watches.size(), 1u);
  EXPECT_EQ(watches[0].file, tree_.root() / "class/platform-profile/platform-profile-0/profile");
  EXPECT_TRUE(watches[0].kernel_notifies);
  // Three items remain: the level and the two object lists, with no platform_profile list.
  EXPECT_EQ(backend->board().FindGroup(15)->items.size(), 3u);
}

TEST_F(SysfsBackendTest, MachineWithFirmwareAttributesOfEveryType) {
  WriteAttributesOfEveryType(tree_);
  auto backend = Open();
  // The board name joins DMI board_vendor and board_name with a space.
  EXPECT_EQ(backend->board().name, "Dell Inc. 0XYZ12");
  EXPECT_EQ(backend->board().FindGroup(15), nullptr);
  const BoardGroup* group = backend->board().FindGroup(kFirstAttributeGroup);
  ASSERT_NE(group, nullptr);
  Texts names;
  for (const BoardItem& item : group->items) {
    names.push_back(item.name);
    EXPECT_EQ(item.id >> 24, kFirstAttributeGroup);
    // The 16 skipped characters are "dell-wmi-sysman/". For "SecureBoot (Secure Boot)" this takes
    // "SecureBoot"; for names without a space, find gives npos and substr runs to the end. The low
    // 16 bits must equal that name's AttributeItemNumber.
    EXPECT_EQ(item.id & 0xFFFFu,
              AttributeItemNumber(item.name.substr(16, item.name.find(' ') - 16)))
        << item.name;
  }
  // Items are in attribute-name order, and only SecureBoot has a display_name, which is appended
  // in parentheses.
  EXPECT_EQ(names, (Texts{"dell-wmi-sysman/AssetTag", "dell-wmi-sysman/BootOrder",
                          "dell-wmi-sysman/FanSpeedLimit", "dell-wmi-sysman/PrimaryBattChargeStart",
                          "dell-wmi-sysman/SecureBoot (Secure Boot)"}));

  // Enumeration: a string item over possible_values.
  const BoardItem* secure_boot = Named(*backend, "dell-wmi-sysman/SecureBoot");
  ASSERT_NE(secure_boot, nullptr);
  // Bits 16 to 19 of the id are 8 for this enumeration item and 0 for the integer item below.
  EXPECT_EQ((secure_boot->id >> 16) & 0xFu, 8u);
  EXPECT_EQ(secure_boot->texts, (Texts{"Enabled", "Disabled"}));
  EXPECT_EQ(backend->GetValue(*secure_boot), 0u);
  EXPECT_EQ(backend->SetValue(*secure_boot, 1), WriteResult::Done);
  EXPECT_EQ(
      tree_.Read(SysfsTree::AttributeFolder("dell-wmi-sysman", "SecureBoot") / "current_value"),
      "Disabled\n");
  EXPECT_EQ(backend->GetValue(*secure_boot), 1u);
  // Enumeration items watch current_value, but that file is not one the kernel announces changes
  // to.
  EXPECT_FALSE(backend->Watches(*secure_boot).at(0).kernel_notifies);

  // Integer: a number item with base min_value, step scalar_increment, count from the range.
  const BoardItem* fan = Named(*backend, "dell-wmi-sysman/FanSpeedLimit");
  ASSERT_NE(fan, nullptr);
  EXPECT_EQ(fan->type, ItemType::Number);
  EXPECT_EQ((fan->id >> 16) & 0xFu, 0u);
  EXPECT_EQ(fan->base, 0);
  EXPECT_EQ(fan->step, 5);
  // min 0, max 100, step 5 gives (100-0)/5+1 = 21 positions. The current 40 is position 40/5 = 8,
  // and position 20 writes 0+20*5 = 100.
  EXPECT_EQ(fan->count, 21u);
  EXPECT_EQ(backend->GetValue(*fan), 8u);
  EXPECT_EQ(backend->SetValue(*fan, 20), WriteResult::Done);
  EXPECT_EQ(
      tree_.Read(SysfsTree::AttributeFolder("dell-wmi-sysman", "FanSpeedLimit") / "current_value"),
      "100\n");
  const BoardItem* charge = Named(*backend, "dell-wmi-sysman/PrimaryBattChargeStart");
  ASSERT_NE(charge, nullptr);
  // 50 to 95 in steps of 1 gives 46 positions, and 75 is position 75-50 = 25.
  EXPECT_EQ(charge->count, 46u);
  EXPECT_EQ(backend->GetValue(*charge), 25u);

  // String and ordered-list: listed with their value, never written.
  for (const char* name : {"dell-wmi-sysman/AssetTag", "dell-wmi-sysman/BootOrder"}) {
    const BoardItem* fixed = Named(*backend, name);
    ASSERT_NE(fixed, nullptr) << name;
    EXPECT_EQ(fixed->type, ItemType::String);
    ASSERT_EQ(fixed->texts.size(), 1u);
    // A string or ordered-list item has a single text holding its value, so it reads as 0. Writing
    // it fails and it has no watches.
    EXPECT_EQ(backend->GetValue(*fixed), 0u);
    EXPECT_EQ(backend->SetValue(*fixed, 0), WriteResult::Failed);
    EXPECT_TRUE(backend->Watches(*fixed).empty());
  }
  EXPECT_EQ(Named(*backend, "dell-wmi-sysman/AssetTag")->texts[0], "ABC-123");
  EXPECT_EQ(tree_.Read(SysfsTree::AttributeFolder("dell-wmi-sysman", "AssetTag") / "current_value"),
            "ABC-123\n");
}

TEST_F(SysfsBackendTest, MachineWithNeitherHasNoGroups) {
  tree_.Write("class/dmi/id/board_name", "Plain\n");
  tree_.Write("firmware/acpi/pm_profile", "1\n");
  auto backend = Open();
  // pm_profile by itself gives no group, only a note about the missing platform profile.
  EXPECT_TRUE(backend->board().groups.empty());
  EXPECT_TRUE(NotesMention("no platform profile"));
}

TEST_F(SysfsBackendTest, DevicesTakeGroupsInNameOrderAndIdsStayWhenOtherAttributesCome) {
  const std::map<std::string, std::string> enumeration = {
      {"type", "enumeration\n"}, {"current_value", "On\n"}, {"possible_values", "On;Off\n"}};
  tree_.Attribute("thinklmi", "WakeOnLAN", enumeration);
  tree_.Attribute("hp-bioscfg", "NumLock", enumeration);
  auto first = Open();
  const std::uint32_t wake_id = Named(*first, "thinklmi/WakeOnLAN")->id;
  // Devices get groups in name order starting at 16, so hp-bioscfg takes 16 and thinklmi 17.
  EXPECT_EQ(Named(*first, "hp-bioscfg/NumLock")->id >> 24, 16u);
  EXPECT_EQ(wake_id >> 24, 17u);

  tree_.Attribute("thinklmi", "AlwaysOnUSB", enumeration);
  tree_.Attribute("thinklmi", "Zzz", enumeration);
  auto second = Open();
  // AlwaysOnUSB sorts before WakeOnLAN, yet WakeOnLAN keeps its id, because the low bits come from
  // the name and not from the position.
  EXPECT_EQ(Named(*second, "thinklmi/WakeOnLAN")->id, wake_id);

  // Two names with the same item number: the later one in name order takes the next number.
  std::map<std::uint16_t, std::string> seen;
  std::string a, b;
  // Tries Attr0, Attr1 and so on until two names share an AttributeItemNumber. Since the numbers
  // are 16-bit, a repeat must turn up within 65537 names. a is the smaller name by string order.
  for (int i = 0; a.empty(); ++i) {
    const std::string name = "Attr" + std::to_string(i);
    const auto [it, fresh] = seen.emplace(AttributeItemNumber(name), name);
    if (!fresh) {
      a = std::min(it->second, name);
      b = std::max(it->second, name);
    }
  }
  tree_.Attribute("collide", a, enumeration);
  tree_.Attribute("collide", b, enumeration);
  auto third = Open();
  const std::uint32_t number = AttributeItemNumber(a);
  EXPECT_EQ(Named(*third, "collide/" + a)->id & 0xFFFFu, number);
  // The later name takes number % 0xFFFF + 1: number 5 becomes 6, while 0xFFFF wraps to 1, which
  // skips 0.
  EXPECT_EQ(Named(*third, "collide/" + b)->id & 0xFFFFu, number % 0xFFFFu + 1);
}

TEST_F(SysfsBackendTest, AWriteTheSystemRefusesChangesNothing) {
  tree_.PlatformProfile("balanced\n", "low-power balanced performance\n");
  {
    auto files = std::make_unique<InterferingFiles>(InterferingFiles::Mode::Deny);
    auto backend = Open(std::move(files));
    const BoardItem& level = backend->board().groups[0].items[0];
    // A Denied write returns Denied, and the file and the level stay on balanced.
    EXPECT_EQ(backend->SetValue(level, 2), WriteResult::Denied);
    EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "balanced\n");
    EXPECT_EQ(backend->GetValue(level), 1u);
  }
  {
    // The kernel takes the write but keeps its value: reading back tells.
    auto files = std::make_unique<InterferingFiles>(InterferingFiles::Mode::Ignore);
    const InterferingFiles& seen = *files;
    auto backend = Open(std::move(files));
    const BoardItem& level = backend->board().groups[0].items[0];
    // The write reported Done, but reading back still gives balanced, so the result is Failed. The
    // single recorded write shows low-power was attempted exactly once.
    EXPECT_EQ(backend->SetValue(level, 0), WriteResult::Failed);
    EXPECT_EQ(seen.writes(), (Texts{"platform_profile: low-power\n"}));
    EXPECT_EQ(backend->GetValue(level), 1u);
  }
}

TEST_F(SysfsBackendTest, AReadOnlyFileRefusesForWantOfRights) {
#if !defined(_WIN32)
  // Root would pass the permission check below. The Deny case of InterferingFiles covers that
  // situation instead.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root passes every permission check; the injected files above cover it";
  }
#endif
  tree_.PlatformProfile("quiet\n", "quiet performance\n");
  std::filesystem::permissions(tree_.root() / SysfsTree::kProfile,
                               std::filesystem::perms::owner_read);
  auto backend = Open();
  const BoardItem& level = backend->board().groups[0].items[0];
  // The file is only owner-readable, so the real write is refused, comes back Denied, and leaves
  // quiet in place.
  EXPECT_EQ(backend->SetValue(level, 1), WriteResult::Denied);
  EXPECT_EQ(tree_.Read(SysfsTree::kProfile), "quiet\n");
}

TEST_F(SysfsBackendTest, AProfileFileThatIsAFolderCannotBeReadOrWritten) {
  tree_.Write(SysfsTree::kChoices, "quiet performance\n");
  std::filesystem::create_directories(tree_.root() / SysfsTree::kProfile);
  auto backend = Open();
  // A profile path that is a folder yields no groups at all, even though choices can be read.
  EXPECT_TRUE(backend->board().groups.empty());
}

TEST_F(SysfsBackendTest, OddContentsAreHandled) {
  struct Case {
    const char* what;
    std::string current;
    std::string choices;
    Texts texts;  // empty: no level item
    std::optional<std::uint32_t> value;
  };
  // Known names are sorted into low-power, quiet, cool, balanced, balanced-performance,
  // performance, with unknown names after them in file order. Blanks, whitespace and duplicates
  // are dropped, and the value is the current name's position: cool is 2 and turbo is 3.
  const Case cases[] = {
      {"empty choices", "balanced\n", "", {}, std::nullopt},
      {"white space only", "balanced\n", " \n\n\t", {}, std::nullopt},
      {"no newline", "quiet", "quiet balanced", {"quiet", "balanced"}, 0},
      {"trailing newlines",
       "performance\n\n\n",
       "  performance\n\nbalanced \n\n",
       {"balanced", "performance"},
       1},
      {"kernel order mixed up",
       "cool\n",
       "performance cool low-power quiet balanced\n",
       {"low-power", "quiet", "cool", "balanced", "performance"},
       2},
      {"unknown names last, in kernel order",
       "turbo\n",
       "custom quiet turbo max-power balanced-performance\n",
       {"quiet", "balanced-performance", "custom", "turbo", "max-power"},
       3},
      {"a name twice", "quiet\n", "quiet quiet performance\n", {"quiet", "performance"}, 0},
      {"current profile not among the choices",
       "custom\n",
       "low-power performance\n",
       {"low-power", "performance"},
       std::nullopt},
      {"empty current profile",
       "",
       "low-power performance\n",
       {"low-power", "performance"},
       std::nullopt},
      {"binary bytes", Bytes("quiet\0x"), Bytes("quiet\0 \x01\xff perf"), {"perf"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.PlatformProfile(c.current, c.choices);
    auto backend = Open();
    const BoardItem* list = backend->board().FindItem(kProfileListItemId);
    // Empty texts mean the case expects neither a list item nor a level item.
    if (c.texts.empty()) {
      EXPECT_EQ(list, nullptr);
      EXPECT_EQ(backend->board().FindItem(kLevelItemId), nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->texts, c.texts);
    EXPECT_EQ(backend->GetValue(*list), c.value);
  }
}

TEST_F(SysfsBackendTest, VeryLongListsAreCutToWhatAnItemHolds) {
  std::string choices, values;
  // 3000 space-separated choices stay below the file size limit, so the file is read and the cut
  // happens at the item's capacity.
  for (int i = 0; i < 3000; ++i) {  // below the 64 KiB a file may have
    choices += "profile-number-" + std::to_string(i) + " ";
    values += "Value number " + std::to_string(i) + ";";
  }
  tree_.PlatformProfile("profile-number-3\n", choices + "\n");
  tree_.Attribute("big", "Long",
                  {{"type", "enumeration\n"},
                   {"current_value", "Value number 1\n"},
                   {"possible_values", values + "\n"}});
  tree_.Attribute("big", "Huge", {{"type", "string\n"}, {"current_value", std::string(4000, 'x')}});
  auto backend = Open();
  // None of the generated names is a known profile, so there is no level item.
  EXPECT_EQ(backend->board().FindItem(kLevelItemId), nullptr);  // none of the three levels
  const BoardItem* list = backend->board().FindItem(kProfileListItemId);
  ASSERT_NE(list, nullptr);
  EXPECT_GT(list->texts.size(), 100u);
  EXPECT_LT(list->texts.size(), 3000u);
  // profile-number-3 is the fourth entry, is kept by the cut, and reads as 3.
  EXPECT_EQ(backend->GetValue(*list), 3u);
  EXPECT_TRUE(NotesMention("platform profiles of platform_profile left out"));
  const BoardItem* long_enumeration = Named(*backend, "big/Long");
  ASSERT_NE(long_enumeration, nullptr);
  // The possible values do not fit, so the item shows just its current value and cannot be
  // written.
  EXPECT_EQ(long_enumeration->texts, (Texts{"Value number 1"}));
  EXPECT_EQ(backend->SetValue(*long_enumeration, 0), WriteResult::Failed);
  EXPECT_TRUE(NotesMention("big/Long: its possible values do not fit"));
  EXPECT_EQ(Named(*backend, "big/Huge")->texts[0].size(), kMaxShownTextBytes);
  for (const BoardGroup& group : backend->board().groups) {
    for (std::uint32_t i = 0; i < group.items.size(); ++i) {
      // Every item's description, at its index in the group, must fit in ACPI_LIST_CAPACITY.
      EXPECT_LE(ItemDescription(group.items[i], i).size(), std::size_t{ACPI_LIST_CAPACITY});
    }
  }

  // A file larger than any attribute is not read at all.
  tree_.Write(SysfsTree::kChoices, std::string(kMaxAttributeFileBytes + 1, 'a'));
  // One byte past kMaxAttributeFileBytes makes the choices file unreadable, so no list item is
  // built.
  EXPECT_EQ(Open()->board().FindItem(kProfileListItemId), nullptr);
}

TEST_F(SysfsBackendTest, OddAttributesAreListedButNotWritten) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    ItemType type;
    std::optional<std::uint32_t> value;
  };
  // A malformed enumeration or integer falls back to a listed String item that reads 0, or nullopt
  // when the current value is not among the values. SparseValues keeps A and B, so its B reads 1.
  // NoStep over 1 to 4 behaves as a step of 1, so 3 is position 2. OffTheSteps' 7 is not on the 0,
  // 5, 10 steps.
  const Case cases[] = {
      {"EmptyValues",
       {{"type", "enumeration\n"}, {"current_value", "A\n"}, {"possible_values", ""}},
       ItemType::String,
       0},
      {"SparseValues",
       {{"type", "enumeration"}, {"current_value", "B"}, {"possible_values", ";A;;B ; A;\n\n"}},
       ItemType::String,
       1},
      {"UnknownCurrent",
       {{"type", "enumeration"}, {"current_value", "C"}, {"possible_values", "A;B"}},
       ItemType::String,
       std::nullopt},
      {"BackwardsRange",
       {{"type", "integer"}, {"current_value", "5"}, {"min_value", "9"}, {"max_value", "1"}},
       ItemType::String,
       0},
      {"WideRange",
       {{"type", "integer"},
        {"current_value", "5"},
        {"min_value", "-99999999"},
        {"max_value", "1"}},
       ItemType::String,
       0},
      {"NoStep",
       {{"type", "integer"}, {"current_value", "3"}, {"min_value", "1"}, {"max_value", "4"}},
       ItemType::Number,
       2},
      {"OffTheSteps",
       {{"type", "integer"},
        {"current_value", "7"},
        {"min_value", "0"},
        {"max_value", "10"},
        {"scalar_increment", "5"}},
       ItemType::Number,
       std::nullopt},
      {"NotANumber",
       {{"type", "integer"}, {"current_value", "x"}, {"min_value", "0"}, {"max_value", "1e3"}},
       ItemType::String,
       0},
      {"NoCurrentValue", {{"type", "string"}}, ItemType::String, 0},
      {"StrangeType", {{"type", "password\n"}, {"current_value", "****"}}, ItemType::String, 0},
  };
  for (const Case& c : cases) {
    tree_.Attribute("odd", c.name, c.files);
  }
  // A folder without a type and without a current value is no attribute.
  tree_.Write("class/firmware-attributes/odd/attributes/NoType/display_name", "x\n");
  auto backend = Open();
  EXPECT_EQ(Named(*backend, "odd/NoType"), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardItem* item = Named(*backend, std::string("odd/") + c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, c.type);
    EXPECT_EQ(backend->GetValue(*item), c.value);
  }
  EXPECT_EQ(Named(*backend, "odd/SparseValues")->texts, (Texts{"A", "B"}));
  EXPECT_EQ(Named(*backend, "odd/NoCurrentValue")->texts, (Texts{"(cannot be read)"}));
}

// Lenovo's firmware attributes on kernels before 6.3: no type files, and possible_values
// separated by "," as the firmware lists them.
TEST_F(SysfsBackendTest, AttributesWithoutTypeFilesOfOlderLenovoKernels) {
  tree_.Attribute("thinklmi", "WakeOnLAN",
                  {{"current_value", "Primary\n"},
                   {"possible_values", "Disabled,Primary,Enabled\n"},
                   {"display_name", "WakeOnLAN\n"}});
  tree_.Attribute("thinklmi", "USBPortAccess",
                  {{"current_value", "Enabled\n"}, {"possible_values", "Disabled;Enabled\n"}});
  tree_.Attribute("thinklmi", "BootOrder", {{"current_value", "NVMe0:USBHDD:PCILAN\n"}});
  tree_.Write("class/firmware-attributes/thinklmi/attributes/pending_reboot", "0\n");
  auto backend = Open();
  // The three attributes make one group, and pending_reboot is not counted as an attribute.
  ASSERT_EQ(backend->board().groups.size(), 1u);
  EXPECT_EQ(backend->board().groups[0].items.size(), 3u);
  EXPECT_TRUE(notes_.empty() || !NotesMention("thinklmi")) << notes_.front();

  const BoardItem* wake = Named(*backend, "thinklmi/WakeOnLAN");
  ASSERT_NE(wake, nullptr);
  // Without a type file, the comma-separated possible_values still make an enumeration. Primary is
  // position 1, and position 2 writes Enabled.
  EXPECT_EQ(wake->texts, (Texts{"Disabled", "Primary", "Enabled"}));
  EXPECT_EQ(backend->GetValue(*wake), 1u);
  EXPECT_EQ(backend->SetValue(*wake, 2), WriteResult::Done);
  EXPECT_EQ(tree_.Read(SysfsTree::AttributeFolder("thinklmi", "WakeOnLAN") / "current_value"),
            "Enabled\n");
  EXPECT_EQ(Named(*backend, "thinklmi/USBPortAccess")->texts, (Texts{"Disabled", "Enabled"}));
  const BoardItem* order = Named(*backend, "thinklmi/BootOrder");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->texts, (Texts{"NVMe0:USBHDD:PCILAN"}));
  // BootOrder has no possible_values, so it is a single fixed text that cannot be written.
  EXPECT_EQ(backend->SetValue(*order, 0), WriteResult::Failed);
}

// HP's integer attributes (hp-bioscfg) give their range as lower_bound and upper_bound.
TEST_F(SysfsBackendTest, IntegerAttributesOfHpBoundedByLowerAndUpperBound) {
  tree_.Attribute("hp-bioscfg", "Power On Delay",
                  {{"type", "integer\n"},
                   {"current_value", "10\n"},
                   {"lower_bound", "0\n"},
                   {"upper_bound", "60\n"},
                   {"scalar_increment", "5\n"},
                   {"is_readonly", "0\n"},
                   {"display_name", "Power On Delay\n"}});
  tree_.Attribute("hp-bioscfg", "No Bounds",
                  {{"type", "integer\n"}, {"current_value", "3\n"}, {"scalar_increment", "1\n"}});
  auto backend = Open();
  const BoardItem* delay = Named(*backend, "hp-bioscfg/Power On Delay");
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->type, ItemType::Number);
  EXPECT_EQ(delay->base, 0);
  EXPECT_EQ(delay->step, 5);
  // lower_bound 0, upper_bound 60, step 5 gives 13 positions. 10 is position 2, and position 12
  // writes 60.
  EXPECT_EQ(delay->count, 13u);
  EXPECT_EQ(backend->GetValue(*delay), 2u);
  ASSERT_EQ(backend->SetValue(*delay, 12), WriteResult::Done);
  EXPECT_EQ(
      tree_.Read(SysfsTree::AttributeFolder("hp-bioscfg", "Power On Delay") / "current_value"),
      "60\n");
  // An integer without a range shows its raw value as a fixed text and leaves a note.
  EXPECT_EQ(Named(*backend, "hp-bioscfg/No Bounds")->texts, (Texts{"3"}));
  EXPECT_TRUE(
      NotesMention("hp-bioscfg/No Bounds: no readable min_value and max_value (or lower_bound and "
                   "upper_bound)"));
}

// An attribute whose value is empty (a string the firmware keeps empty) says so, rather than
// that it cannot be read.
TEST_F(SysfsBackendTest, AnEmptyValueIsShownAsEmpty) {
  tree_.Attribute("dell-wmi-sysman", "AssetTag",
                  {{"type", "string\n"}, {"current_value", "\n"}, {"max_length", "64\n"}});
  tree_.Attribute("dell-wmi-sysman", "Unreadable", {{"type", "string\n"}});
  auto backend = Open();
  // An empty current_value shows as "(empty)", while a missing one shows as "(cannot be read)".
  EXPECT_EQ(Named(*backend, "dell-wmi-sysman/AssetTag")->texts, (Texts{"(empty)"}));
  EXPECT_EQ(Named(*backend, "dell-wmi-sysman/Unreadable")->texts, (Texts{"(cannot be read)"}));
}

TEST(SysfsText, ParsesIntegersStrictly) {
  // Surrounding whitespace and a single leading sign are accepted, and INT64_MIN parses. Inner
  // spaces, hex, doubled signs, decimals and overflow all give nullopt.
  EXPECT_EQ(sysfs::IntegerValue(" 42\n"), 42);
  EXPECT_EQ(sysfs::IntegerValue("+7"), 7);
  EXPECT_EQ(sysfs::IntegerValue("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", "\n", "4 2", "0x10", "+-1", "99999999999999999999", "1.5", "--1"}) {
    EXPECT_EQ(sysfs::IntegerValue(bad), std::nullopt) << bad;
  }
  // The range starts at -5 with step 3, so value 1 is position (1+5)/3 = 2.
  const auto range = sysfs::MakeIntegerRange(-5, 0x7FFFFFFF, 3);
  ASSERT_TRUE(range);
  EXPECT_EQ(sysfs::PositionInRange(*range, 1), 2u);
  EXPECT_EQ(sysfs::PositionInRange(*range, INT64_MAX), std::nullopt);
  EXPECT_EQ(sysfs::PositionInRange(*range, INT64_MIN), std::nullopt);
  // An upper end one past 0x7FFFFFFF is refused, as is a negative step.
  EXPECT_EQ(sysfs::MakeIntegerRange(0, 0x80000000LL, 1), std::nullopt);
  EXPECT_EQ(sysfs::MakeIntegerRange(0, 10, -1), std::nullopt);
  // Cutting to 3 bytes would split the trailing two-byte UTF-8 sequence, so the cut backs off to
  // "ab".
  EXPECT_EQ(sysfs::CutUtf8("ab\xc3\xa4", 3), "ab");
}

}  // namespace
}  // namespace vmacpi
