// The item base, string and boolean items: loading a description, positions, messages.
#include <gtest/gtest.h>

#include "biositems/bios_boolean_item.h"
#include "biositems/bios_number_item.h"
#include "biositems/bios_string_item.h"
#include "biositems/to_wide.h"
#include "platform/core/service.h"
#include "platform/kernel32/code_page.h"
#include "platform/testing/recording_message_box.h"
#include "tests/biositems/item_loading.h"

namespace biositems {
namespace {

using platform::testing::RecordingMessageBox;
using platform::testing::ShownMessageBox;
using testing::Load;
using testing_support::Describe;

// Bits 16 to 19 hold 8, the type code that the walker test maps to a string item.
constexpr std::uint32_t kLevelId = 0x0F080001;

TEST(BiosStringItem, NamesItsPositionsWithItsTexts) {
  RecordingMessageBox boxes;
  // Arguments in order: id, 0, a flags word with bit 30 set, record value 77, text count 3, then
  // the three texts.
  const auto [item, loaded] = Load<BiosStringItemW>(
      Describe({kLevelId, 0, 0x40000000, 77, 3, "Silent", "Balanced", "Overdrive"}));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(item->GetId(), kLevelId);
  // The position count is the text count from argument 4, so valid positions here are 0 to 2.
  EXPECT_EQ(item->GetIndexCount(), 3u);
  EXPECT_EQ(item->IndexToString(0), L"Silent");
  EXPECT_EQ(item->IndexToString(1), L"Balanced");
  EXPECT_EQ(item->GetRecordValue(), 77);
  EXPECT_TRUE(item->IsFlagBit30Set());
  // A position that is not one: the empty text, nothing read outside the item.
  EXPECT_EQ(item->IndexToString(3), L"");
  // 0xFFFFFFFF is the largest position and is answered like position 3, with the empty text.
  EXPECT_EQ(item->IndexToString(0xFFFFFFFFu), L"");
  // The string item shows no message box for an out-of-range position; it only returns the empty
  // text.
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(BiosStringItem, RefusesTextCountsTheDescriptionDoesNotCarry) {
  struct Case {
    const char* what;
    std::string description;
  };
  // Each description has at least 3 arguments, so the id is still read even though the load is
  // refused.
  const Case cases[] = {
      {"count 4, three texts", Describe({kLevelId, 0, 0, 0, 4, "a", "b", "c"})},
      {"count 0", Describe({kLevelId, 0, 0, 0, 0, "a"})},
      {"no texts", Describe({kLevelId, 0, 0, 0, 1})},
      {"no count", Describe({kLevelId, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [item, loaded] = Load<BiosStringItemW>(c.description);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(item->GetId(), kLevelId);
    // A refused load keeps no texts, so the count falls back to 0 and every position gives the
    // empty text.
    EXPECT_EQ(item->GetIndexCount(), 0u);
    EXPECT_EQ(item->IndexToString(0), L"");
  }
}

TEST(BiosItem, DescriptionsTooShortOrTooLargeLeaveTheItemEmpty) {
  // Fewer than 3 arguments: not even the id is read.
  auto [item, loaded] = Load<BiosStringItemW>(Describe({kLevelId, 0}));
  EXPECT_FALSE(loaded);
  EXPECT_EQ(item->GetId(), 0u);
  EXPECT_EQ(item->GetIndexCount(), 0u);

  // A size above the 4096-byte description buffer is never copied.
  std::string large = Describe({kLevelId, 0, 0, 0, 1, "a"});
  // resize pads with NUL bytes, making the size one byte over kMaxDescriptionBytes.
  large.resize(kMaxDescriptionBytes + 1);
  // LoadRecord is called directly so the oversized size passed to it is explicit.
  auto oversized = std::make_unique<BiosStringItemW>(testing_support::ArgumentOperations());
  EXPECT_FALSE(oversized->LoadRecord(large.data(), kMaxDescriptionBytes + 1));
  EXPECT_EQ(oversized->GetIndexCount(), 0u);
  // The record value also keeps its default of 0, because nothing is copied.
  EXPECT_EQ(oversized->GetRecordValue(), 0);
}

TEST(BiosBooleanItem, HasNoPositionsAndSupportsNoConversion) {
  RecordingMessageBox boxes;
  // Type code 7 in bits 16 to 19 is the one the walker test maps to a boolean item; argument 3
  // carries the record value 1.
  const auto [item, loaded] = Load<BiosBooleanItemW>(Describe({0x0F070002, 0, 0, 1}));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(item->GetIndexCount(), 0u);
  EXPECT_EQ(item->GetRecordValue(), 1);
  EXPECT_FALSE(item->IsFlagBit30Set());

  EXPECT_EQ(item->IndexToString(0), L"");
  // Both outputs start at non-zero values, so the checks show that IndexToRational leaves them
  // untouched.
  std::int32_t numerator = 5, denominator = 6;
  item->IndexToRational(0, numerator, denominator);
  EXPECT_EQ(numerator, 5);
  EXPECT_EQ(denominator, 6);
  EXPECT_EQ(item->IndexToValue(0), 0.0);
  // Each unsupported call shows one OK box with no owner window and the caption BiosItem.
  const auto box = [](const wchar_t* text) {
    return ShownMessageBox{platform::kNoWindow, text, L"BiosItem", platform::MB_OK};
  };
  // The id is written in lowercase hex without leading zeros, so 0x0F070002 appears as f070002.
  EXPECT_EQ(boxes.shown(), (std::vector<ShownMessageBox>{
                               box(L"Item[f070002] does not supports IndexToString"),
                               box(L"Item[f070002] does not supports IndexToRational"),
                               box(L"Item[f070002] does not supports IndexToValue"),
                           }));

  // The boolean item needs argument 3.
  EXPECT_FALSE(Load<BiosBooleanItemW>(Describe({0x0F070002, 0, 0})).loaded);
}

TEST(BiosStringItem, HasNoNumbers) {
  RecordingMessageBox boxes;
  // Id 0x2A appears in the messages as 2a.
  const auto [item, loaded] = Load<BiosStringItemW>(Describe({0x2A, 0, 0, 0, 1, "a"}));
  ASSERT_TRUE(loaded);
  std::int32_t numerator = 0, denominator = 0;
  item->IndexToRational(0, numerator, denominator);
  EXPECT_EQ(item->IndexToValue(0), 0.0);
  // Only two boxes appear: the string item answers IndexToString itself, and only the two number
  // conversions complain.
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, L"Item[2a] does not supports IndexToRational");
  EXPECT_EQ(boxes.shown()[1].text, L"Item[2a] does not supports IndexToValue");
}

TEST(BiosItem, HasAttribute8TestsBits20To23) {
  const struct {
    std::uint32_t id;
    bool expected;
  } cases[] = {{0x0F880001, true}, {0x0F080001, false}, {0x0F980001, false}, {0x00800000, true}};
  for (const auto& c : cases) {
    // HasAttribute8 is checked whatever the load result; the four arguments satisfy the boolean
    // item anyway.
    const auto [item, loaded] = Load<BiosBooleanItemW>(Describe({c.id, 0, 0, 0}));
    EXPECT_EQ(item->HasAttribute8(), c.expected) << std::hex << c.id;
  }
}

TEST(ToWide, WidensByTheSystemCodePageUpToTheFirstNulAndAt4095Characters) {
  EXPECT_EQ(ToWide("\xE9t\xE9"), L"\u00E9t\u00E9");  // Windows-1252 by default
  // A null pointer widens to the empty text rather than failing.
  EXPECT_EQ(ToWide(nullptr), L"");
  const std::string long_text(5000, 'x');
  // 5000 narrow characters widen to only the first 4095.
  EXPECT_EQ(ToWide(long_text.c_str()), std::wstring(4095, L'x'));

  // Code page 1251 is created so the same byte can be widened differently from the default code
  // page.
  auto cyrillic = platform::MakeCodePage(1251);
  ASSERT_NE(cyrillic, nullptr);
  platform::ScopedService<platform::CodePage> code_page(*cyrillic);
  const auto [item, loaded] = Load<BiosStringItemW>(Describe({kLevelId, 0, 0, 0, 1, "\xE9"}));
  EXPECT_EQ(item->IndexToString(0), L"\u0439");
}

}  // namespace
}  // namespace biositems
