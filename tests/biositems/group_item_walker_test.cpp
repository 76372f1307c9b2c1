// The group walk over a fake channel whose group list and descriptions the test sets.
#include "biositems/group_item_walker.h"

#include <gtest/gtest.h>

#include <set>

#include "biositems/bios_boolean_item.h"
#include "biositems/bios_number_item.h"
#include "biositems/bios_string_item.h"
#include "tests/support/argument_lists.h"

namespace biositems {
namespace {

using testing_support::Describe;

// One group whose entries the test describes; the group-list data of entry i is i.
struct FakeGroup {
  // State is static because the operations table holds plain function pointers with no context;
  // the fixture resets it for each test.
  static inline bool readable = true;
  static inline std::vector<std::string> descriptions;
  static inline std::set<std::uint32_t> failing;  // entries whose fetch fails
  static inline std::uint32_t reported_size = 0;  // when set, the size a fetch reports
  static inline int fetches = 0;

  // The group id is ignored. An unreadable group fails with 0; otherwise entries 0 to n-1 are
  // copied, one per description.
  static std::uint32_t GGrp(std::uint32_t, void* buffer, std::uint32_t* capacity) {
    if (!readable) {
      return 0;
    }
    return vmacpi::CopyList(testing_support::GroupListOfIndices(descriptions.size()), buffer,
                            capacity);
  }

  // Every call counts as a fetch, failed ones included; the entry's integer argument selects the
  // description.
  static std::uint32_t CallMethod(const void* entry, void* buffer, std::uint32_t* capacity) {
    ++fetches;
    const std::uint32_t index = ReadArgInteger(entry);
    // A listed failure, an index past the descriptions, or a failed copy each make the fetch
    // return 0.
    if (failing.count(index) || index >= descriptions.size() ||
        !vmacpi::CopyList(descriptions[index], buffer, capacity)) {
      return 0;
    }
    // After a successful copy, the reported size can be raised to claim more bytes than were
    // copied.
    if (reported_size) {
      *capacity = reported_size;
    }
    return 1;
  }
};

class GroupItemWalkerTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so this clears what an earlier test left in the
  // static state.
  GroupItemWalkerTest() {
    FakeGroup::readable = true;
    FakeGroup::descriptions.clear();
    FakeGroup::failing.clear();
    FakeGroup::reported_size = 0;
    FakeGroup::fetches = 0;
    // The argument operations are taken first, then only the group and method calls are replaced
    // by the fake.
    acpi_ = testing_support::ArgumentOperations();
    acpi_.get_group = &FakeGroup::GGrp;
    acpi_.call_method = &FakeGroup::CallMethod;
  }
  // Type code 8 in the id gives a string item with two positions, Low and High.
  static std::string Level(std::uint32_t id) { return Describe({id, 0, 0, 0, 2, "Low", "High"}); }

  AcpiOperations acpi_;
};

TEST_F(GroupItemWalkerTest, AnEmptyGroupOpensAtItsEnd) {
  GroupItemWalker walker(acpi_);
  // An empty but readable group still opens, and the walker is already at its end.
  EXPECT_TRUE(walker.Open(15));
  EXPECT_TRUE(walker.AtEnd());
  // With no entry fetched, the current id is 0 and no fetch is made.
  EXPECT_EQ(walker.CurrentId(), 0u);
  EXPECT_FALSE(walker.Next());
  EXPECT_EQ(FakeGroup::fetches, 0);
}

TEST_F(GroupItemWalkerTest, AGroupThatCannotBeReadDoesNotOpen) {
  FakeGroup::readable = false;
  GroupItemWalker walker(acpi_);
  // A failed group read makes Open fail and leaves the walker at its end, with nothing fetched.
  EXPECT_FALSE(walker.Open(15));
  EXPECT_TRUE(walker.AtEnd());
  EXPECT_FALSE(walker.Next());
  EXPECT_EQ(FakeGroup::fetches, 0);
}

TEST_F(GroupItemWalkerTest, WalksEveryEntryAndStopsAtTheEnd) {
  // The ids run against index order, so the walk is shown to follow the list order.
  FakeGroup::descriptions = {Level(0x0F080002), Level(0x0F080001)};
  GroupItemWalker walker(acpi_);
  ASSERT_TRUE(walker.Open(15));
  EXPECT_EQ(walker.CurrentId(), 0x0F080002u);
  EXPECT_TRUE(walker.Next());
  EXPECT_FALSE(walker.AtEnd());
  EXPECT_EQ(walker.CurrentId(), 0x0F080001u);
  // Stepping past the last entry reaches the end without a fetch; further Next calls stay there.
  walker.Next();
  EXPECT_TRUE(walker.AtEnd());
  walker.Next();
  EXPECT_TRUE(walker.AtEnd());
  EXPECT_EQ(walker.CurrentId(), 0x0F080001u);
  // Only the two entries were fetched: reaching the end and stepping past it fetched nothing.
  EXPECT_EQ(FakeGroup::fetches, 2);

  // Closed and opened again, the walk starts over.
  walker.Close();
  // After Close, Open starts again from entry 0 and fetches it again.
  ASSERT_TRUE(walker.Open(15));
  EXPECT_EQ(walker.CurrentId(), 0x0F080002u);
}

TEST_F(GroupItemWalkerTest, AFailedFetchKeepsThePreviousId) {
  FakeGroup::descriptions = {Level(0x0F080002), Level(0x0F080003), Level(0x0F080001)};
  FakeGroup::failing = {1};
  GroupItemWalker walker(acpi_);
  ASSERT_TRUE(walker.Open(15));
  // Entry 1's fetch fails: Next returns false, the walk is not at its end, and the id stays that
  // of entry 0.
  EXPECT_FALSE(walker.Next());
  EXPECT_FALSE(walker.AtEnd());
  EXPECT_EQ(walker.CurrentId(), 0x0F080002u);
  // The next Next moves past the failed entry to entry 2.
  EXPECT_TRUE(walker.Next());
  EXPECT_EQ(walker.CurrentId(), 0x0F080001u);
}

TEST_F(GroupItemWalkerTest, CreatesTheItemOfTheTypeCode) {
  enum Kind { kNumber, kString, kBoolean };
  const struct {
    std::uint32_t type_code;
    Kind kind;
  } cases[] = {{7, kBoolean}, {8, kString}, {0, kNumber},  {1, kNumber},
               {2, kNumber},  {3, kNumber}, {12, kNumber}, {15, kNumber}};
  for (const auto& c : cases) {
    // Each type code is placed at bits 16 to 19 of the id, as in the number test's ids.
    const std::uint32_t id = 0x0F000001u | c.type_code << 16;
    // One description is used for every kind; the test checks only the id and the class created,
    // not whether it loaded.
    FakeGroup::descriptions = {Describe({id, 0, 0, 0, 1, "a", "b"})};
    GroupItemWalker walker(acpi_);
    ASSERT_TRUE(walker.Open(15));
    const auto item = walker.CreateItem();
    EXPECT_EQ(item->GetId(), id);
    // Exactly one of the three casts succeeds, so each type code maps to a single class.
    EXPECT_EQ(dynamic_cast<BiosBooleanItemW*>(item.get()) != nullptr, c.kind == kBoolean);
    EXPECT_EQ(dynamic_cast<BiosStringItemW*>(item.get()) != nullptr, c.kind == kString);
    EXPECT_EQ(dynamic_cast<BiosNumberItemW*>(item.get()) != nullptr, c.kind == kNumber);
  }
}

TEST_F(GroupItemWalkerTest, ItemsOutliveTheWalker) {
  FakeGroup::descriptions = {Level(0x0F080001)};
  std::unique_ptr<BiosItemW> item;
  {
    GroupItemWalker walker(acpi_);
    ASSERT_TRUE(walker.Open(15));
    item = walker.CreateItem();
    walker.Close();
  }
  // The item keeps its own copy of the texts after the walker is closed and destroyed.
  EXPECT_EQ(item->IndexToString(1), L"High");
}

TEST_F(GroupItemWalkerTest, ADescriptionSizeBeyondTheBufferMakesAnEmptyItem) {
  FakeGroup::descriptions = {Level(0x0F080001)};
  // The fetch reports a size beyond ACPI_LIST_CAPACITY, although the copy itself succeeded.
  FakeGroup::reported_size = ACPI_LIST_CAPACITY + 1000;
  GroupItemWalker walker(acpi_);
  ASSERT_TRUE(walker.Open(15));
  // The id is still read from the fetched entry, but CreateItem gives an item with no positions.
  EXPECT_EQ(walker.CurrentId(), 0x0F080001u);
  EXPECT_EQ(walker.CreateItem()->GetIndexCount(), 0u);
}

}  // namespace
}  // namespace biositems
