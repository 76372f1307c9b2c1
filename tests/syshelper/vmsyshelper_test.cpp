// VmSysHelper driven as a host drives it, over the real ACPI channel stand-in and over a fake
// vmacpi.dll whose answers the test sets.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/testing/fake_modules.h"
#include "platform/testing/fixed_process_info.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/recording_message_box.h"
#include "platform/testing/temp_prefix.h"
#include "tests/support/argument_lists.h"
#include "tests/syshelper/helper_host.h"

namespace syshelper {
namespace {

using platform::testing::FakeModuleLoader;
using platform::testing::FixedExecutablePath;
using platform::testing::RecordingDebugOutput;
using platform::testing::RecordingMessageBox;
using platform::testing::ShownMessageBox;
using testing_support::Describe;

// The item id that every test here treats as the level item.
constexpr std::uint32_t kLevelId = 0x0F080001;
// The helper's debug lines for a successful and a failed init, compared verbatim, leading newline
// included.
const std::wstring kSuccess = L"\n(VmSkyrampSrc) Load ACPI-Ex driver success";
const std::wstring kFailure = L"\n(VmSkyrampSrc) Load ACPI-Ex driver fial";

using HostOverStandIn = testing::HelperHost;

TEST_F(HostOverStandIn, FindsTheChannelByBareNameThenBesideTheHostAndAgainAfterUnInit) {
  platform::testing::TempPrefix prefix;
  FixedExecutablePath host(BinFolder() + L"host");
  // Loading falls through to the real module, while every requested name is recorded.
  FakeModuleLoader loader(/*fall_through=*/true);
  RecordingDebugOutput debug;

  // Before ACPI_InitAndCheckSupport there is no folder: the bare name, found by the search
  // order (beside the program first). The hidden copy of the level item is passed over.
  EXPECT_TRUE(support_skyramp());
  // Before any init the helper asks for the bare name, not a path.
  EXPECT_EQ(loader.requests(), std::vector<std::wstring>{L"vmacpi.dll"});
  EXPECT_EQ(debug.lines(), std::vector<std::wstring>{L"Support Skyramp"});

  EXPECT_TRUE(uninit());
  EXPECT_TRUE(init());
  // After init the request is the full path in the host's folder: the host is BinFolder() +
  // "host", so the folder is BinFolder().
  EXPECT_EQ(loader.requests().back(), BinFolder() + L"vmacpi.dll");
  EXPECT_EQ(debug.lines().back(), kSuccess);

  std::uint32_t value = 9;
  EXPECT_TRUE(get_item_value(kLevelId, &value));
  EXPECT_EQ(value, 0u);
  // Setting returns 1 when the board takes the value; 3 is refused below because it is outside the
  // board's levels 0 to 2.
  EXPECT_EQ(set_item_value(kLevelId, 2), 1u);
  EXPECT_TRUE(get_item_value(kLevelId, &value));
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(set_item_value(kLevelId, 3), 0u);
  value = 9;
  // An unknown item fails and leaves the output at its sentinel 9.
  EXPECT_FALSE(get_item_value(0x7F000001, &value));
  EXPECT_EQ(value, 9u);
  EXPECT_TRUE(uninit());
}

// A vmacpi.dll of fake operations over the stand-in's argument lists.
struct FakeAcpi {
  // Static because each export is a plain function pointer with no context. The fixture's
  // constructor calls Reset, so every test starts from these defaults.
  static inline std::uint32_t init_result = 1;
  static inline bool group_readable = true;
  static inline std::vector<std::string> level_group;  // descriptions of group 15's entries
  static inline std::uint32_t item_result = 1;
  static inline std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> sets;

  static void Reset() {
    init_result = 1;
    group_readable = true;
    level_group.clear();
    item_result = 1;
    sets.clear();
  }
  static std::uint32_t Init() { return init_result; }
  // Always writes 42, so a test can tell whether the helper copied the channel's value out.
  static std::uint32_t GetItem(std::uint32_t, std::uint32_t* value) {
    *value = 42;
    return item_result;
  }
  // Records each call as (id, value, mode) so a test can check what the helper passed.
  static std::uint32_t SetItem(std::uint32_t id, std::uint32_t value, std::uint32_t mode) {
    sets.emplace_back(id, value, mode);
    return item_result;
  }
  // Only group 15 answers, and only while readable. Its list holds the indices 0..n-1, which the
  // helper passes back to CallMethod one entry at a time.
  static std::uint32_t GGrp(std::uint32_t group, void* buffer, std::uint32_t* capacity) {
    if (group != 15 || !group_readable) {
      return 0;
    }
    return vmacpi::CopyList(testing_support::GroupListOfIndices(level_group.size()), buffer,
                            capacity);
  }
  // An index beyond level_group yields 0; otherwise the result of the copy, as 0 or 1.
  static std::uint32_t CallMethod(const void* entry, void* buffer, std::uint32_t* capacity) {
    const std::uint32_t index = vmacpi::ReadInteger(entry);
    return index < level_group.size() && vmacpi::CopyList(level_group[index], buffer, capacity);
  }
  static std::uint32_t Unused() { return 0; }

  // All 13 names are mapped. The name given in missing is removed to model an incomplete library;
  // with the default empty name nothing is removed.
  static FakeModuleLoader::Exports Exports(const std::string& missing = "") {
    const auto entry = [](auto function) { return reinterpret_cast<void*>(function); };
    FakeModuleLoader::Exports exports = {
        {"AcpiInit", entry(&Init)},
        {"AcpiGetItem", entry(&GetItem)},
        {"AcpiGetItemEx", entry(&Unused)},
        {"AcpiGetItemBuffer", entry(&Unused)},
        {"AcpiSetItem", entry(&SetItem)},
        {"AcpiMbif", entry(&Unused)},
        {"AcpiGGrp", entry(&GGrp)},
        {"AcpiCallMethod", entry(&CallMethod)},
        {"AcpiFirstArg", entry(&vmacpi::FirstArg)},
        {"AcpiGetArgCount", entry(&vmacpi::ArgCount)},
        {"AcpiNextArg", entry(&vmacpi::NextArg)},
        {"AcpiGetArgType", entry(&vmacpi::ArgType)},
        {"AcpiGetArgData", entry(&vmacpi::ArgData)},
    };
    exports.erase(missing);
    return exports;
  }
};

class HostOverFake : public testing::HelperHost {
 protected:
  HostOverFake() { FakeAcpi::Reset(); }
  void Install(const std::string& missing = "") {
    loader_.Add(L"vmacpi.dll", FakeAcpi::Exports(missing));
  }
  // An entry for item id with the given flags and three choices, L0 to L2; the other numeric
  // fields are fixed.
  static std::string Entry(std::uint32_t id, std::uint32_t flags) {
    return Describe({id, 0, flags, 0, 3, "L0", "L1", "L2"});
  }

  // init loads vmacpi.dll from this host's folder, as checked below.
  FixedExecutablePath host_{L"Z:\\opt\\host\\host.exe"};
  FakeModuleLoader loader_;
  RecordingDebugOutput debug_;
  RecordingMessageBox boxes_;
};

TEST_F(HostOverFake, SupportNeedsTheLevelItemWithoutFlagBit30) {
  Install();
  ASSERT_TRUE(init());
  EXPECT_EQ(loader_.requests(), std::vector<std::wstring>{L"Z:\\opt\\host\\vmacpi.dll"});
  const struct {
    const char* what;
    bool readable;
    std::vector<std::string> entries;
    bool supported;
  } cases[] = {
      {"the hidden copy first, then the level item",
       true,
       {Entry(kLevelId, 0x40000000), Entry(kLevelId, 0)},
       true},
      {"only the hidden copy", true, {Entry(kLevelId, 0xC0000000)}, false},
      {"other items before the level item",
       true,
       {Entry(0x0F080002, 0), Entry(0x0F180001, 0), Entry(kLevelId, 0x80000000)},
       true},
      {"no level item", true, {Entry(0x0F080002, 0)}, false},
      {"an empty group", true, {}, false},
      {"a group that cannot be read", false, {Entry(kLevelId, 0)}, false},
  };
  // Every case reuses the single library loaded by init; only the fake's answers change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAcpi::group_readable = c.readable;
    FakeAcpi::level_group = c.entries;
    debug_.clear();
    EXPECT_EQ(support_skyramp(), c.supported);
    // The "Support Skyramp" line appears only on success.
    EXPECT_EQ(debug_.lines(), c.supported ? std::vector<std::wstring>{L"Support Skyramp"}
                                          : std::vector<std::wstring>{});
  }
  EXPECT_EQ(loader_.requests().size(), 1u);  // loaded once
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(HostOverFake, AnIncompleteLibraryIsReportedAndTriedAgain) {
  const ShownMessageBox box{platform::kNoWindow, L"Can not load vmacpi.dll", L"", platform::MB_OK};
  // No vmacpi.dll at all.
  EXPECT_FALSE(init());
  EXPECT_EQ(boxes_.shown(), std::vector<ShownMessageBox>{box});
  EXPECT_EQ(debug_.lines(), std::vector<std::wstring>{kFailure});

  // One of the 13 names missing, even one the helper never calls: released again.
  Install("AcpiMbif");
  EXPECT_FALSE(init());
  EXPECT_FALSE(support_skyramp());
  // One box from the first init, plus one each from the init and the support call after Install.
  EXPECT_EQ(boxes_.shown().size(), 3u);
  // The incomplete library is released, not kept open.
  EXPECT_EQ(loader_.open_count(L"vmacpi.dll"), 0);
  std::uint32_t value = 7;
  EXPECT_FALSE(get_item_value(kLevelId, &value));
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(set_item_value(kLevelId, 1), 0u);
}

TEST_F(HostOverFake, AChannelThatIsNotReadyKeepsTheLibraryLoaded) {
  Install();
  FakeAcpi::init_result = 0;
  // AcpiInit answering 0 fails init, but the library stays open, as open_count shows.
  EXPECT_FALSE(init());
  EXPECT_EQ(debug_.lines(), std::vector<std::wstring>{kFailure});
  FakeAcpi::level_group = {Entry(kLevelId, 0)};
  // Even with a visible level item, support fails while the channel is not ready.
  EXPECT_FALSE(support_skyramp());
  EXPECT_EQ(loader_.open_count(L"vmacpi.dll"), 1);
  EXPECT_EQ(loader_.requests().size(), 1u);
  // AcpiInit must say exactly 1.
  FakeAcpi::init_result = 3;
  EXPECT_FALSE(init());
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(HostOverFake, ItemValuesPassTheLowBitOfTheChannelsResult) {
  Install();
  std::uint32_t value = 7;
  // Never loaded: failure, and nothing is loaded for it.
  EXPECT_FALSE(get_item_value(kLevelId, &value));
  EXPECT_EQ(set_item_value(kLevelId, 1), 0u);
  EXPECT_TRUE(loader_.requests().empty());
  // Group info answers true for any arguments.
  EXPECT_TRUE(get_group_info(0xFFFFFFFF, 12345));

  ASSERT_TRUE(init());
  const struct {
    std::uint32_t channel_result;
    bool taken;
  } cases[] = {{1, true}, {0, false}, {2, false}, {3, true}};
  for (const auto& c : cases) {
    FakeAcpi::item_result = c.channel_result;
    value = 7;
    EXPECT_EQ(get_item_value(kLevelId, &value), c.taken);
    // A taken read copies the fake's 42; a refused one leaves 7.
    EXPECT_EQ(value, c.taken ? 42u : 7u);
    EXPECT_EQ(set_item_value(kLevelId, 2), c.taken ? 1u : 0u);
  }
  // The helper passes mode 3 to AcpiSetItem.
  EXPECT_EQ(FakeAcpi::sets.back(), std::make_tuple(kLevelId, 2u, 3u));
}

TEST_F(HostOverFake, UnInitReleasesTheLibraryAndTheNextOpeningLoadsItAgain) {
  Install();
  // Releasing when nothing is loaded still succeeds.
  EXPECT_TRUE(uninit());  // nothing loaded: still true
  ASSERT_TRUE(init());
  EXPECT_EQ(loader_.open_count(L"vmacpi.dll"), 1);
  EXPECT_TRUE(uninit());
  EXPECT_EQ(loader_.open_count(L"vmacpi.dll"), 0);
  std::uint32_t value = 7;
  EXPECT_FALSE(get_item_value(kLevelId, &value));
  ASSERT_TRUE(init());
  EXPECT_EQ(loader_.open_count(L"vmacpi.dll"), 1);
  // The second init loads the library again, making two requests in total.
  EXPECT_EQ(loader_.requests().size(), 2u);
  EXPECT_TRUE(uninit());
}

}  // namespace
}  // namespace syshelper
