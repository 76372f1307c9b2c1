// The number item: its positions, its conversions and its exact texts.
#include <gtest/gtest.h>

#include <locale>
#include <sstream>

#include "biositems/bios_number_item.h"
#include "platform/testing/recording_message_box.h"
#include "tests/biositems/item_loading.h"

namespace biositems {
namespace {

using platform::testing::RecordingMessageBox;
using platform::testing::ShownMessageBox;
using testing::Load;
using testing_support::Arg;
using testing_support::Describe;

// Fields map to argument 4 (base and exponent), argument 5 (step), argument 6 (count) and the
// type-code bits of the id.
struct Scale {
  std::int32_t base;
  std::int32_t exponent;
  std::int32_t step;
  std::uint32_t type_code;
  std::uint32_t count;
};

// Puts the type code at bit 16 over a fixed id. For example, type 1 gives 0x02010001 and type 12
// gives 0x020C0001.
std::uint32_t IdOfType(std::uint32_t type_code) {
  return 0x02000001u | type_code << 16;
}

// Packs the low 24 bits of the base with the exponent byte above them. Base -50 with exponent 0
// gives 0x00FFFFCE, and exponent -1 puts 0xFF in the top byte.
std::uint32_t BaseWord(const Scale& scale) {
  return (static_cast<std::uint32_t>(scale.base) & 0xFFFFFFu) |
         static_cast<std::uint32_t>(scale.exponent & 0xFF) << 24;
}

// A number description; extra arguments (extra-text count and texts) follow argument 6.
std::string NumberDescription(const Scale& scale, std::initializer_list<Arg> extra = {}) {
  // Arguments 0 to 3 are the id and three zeros, followed by the base word, the step cut to 24
  // bits, and the count.
  std::string list = Describe({IdOfType(scale.type_code), 0, 0, 0, BaseWord(scale),
                               static_cast<std::uint32_t>(scale.step) & 0xFFFFFFu, scale.count});
  list.pop_back();  // the terminator: the extra arguments continue the list
  return list + Describe(extra);
}

// EXPECT rather than ASSERT, so a failed load is reported but the item is still returned to the
// caller.
std::unique_ptr<BiosNumberItemW> NumberItem(const Scale& scale) {
  auto [item, loaded] = Load<BiosNumberItemW>(NumberDescription(scale));
  EXPECT_TRUE(loaded);
  return std::move(item);
}

TEST(BiosNumberItem, WritesEveryRowOfTheWorkedTable) {
  const struct {
    Scale scale;
    std::vector<std::pair<std::uint32_t, const wchar_t*>> texts;
  } rows[] = {
      {{0, 0, 25, 1, 5}, {{0, L"0.00"}, {1, L"0.25"}, {2, L"0.50"}, {4, L"1.00"}}},
      {{800, -1, 100, 0, 3}, {{0, L"80"}, {1, L"90"}, {2, L"100"}}},
      {{1000, 0, 5, 2, 3}, {{0, L"1.000"}, {1, L"1.005"}, {2, L"1.010"}}},
      {{3, 1, 1, 0, 2}, {{0, L"30"}, {1, L"40"}}},
      {{-50, 0, 5, 1, 21},
       {{0, L"-0.50"}, {1, L"-0.45"}, {2, L"-0.40"}, {9, L"-0.05"}, {10, L"0.00"}}},
      {{12, 0, 1, 3, 2}, {{0, L"0.0012"}, {1, L"0.0013"}}},
      {{1200, -2, 125, 0, 2}, {{0, L"12.00"}, {1, L"13.25"}}},
      // Type code 12 scales like 2; any other code does not scale.
      {{1500, 0, 250, 12, 2}, {{0, L"1.50"}, {1, L"1.75"}}},
      {{7, 0, 1, 15, 2}, {{0, L"7"}, {1, L"8"}}},
      // A single zero digit, never an empty text; no point without decimals.
      {{0, 0, 1, 0, 2}, {{0, L"0"}, {1, L"1"}}},
      // Base and step multiples of 100 with exponent -1: no decimals.
      {{-300, -1, 200, 0, 3}, {{0, L"-30"}, {2, L"10"}}},
  };
  // Position k reads base + k * step over 10 to a power set by the exponent and the type code. For
  // example, row {1200, -2, 125, 0} at position 1 gives 1325 over 100, written 13.25.
  for (const auto& row : rows) {
    const auto item = NumberItem(row.scale);
    EXPECT_EQ(item->GetIndexCount(), row.scale.count);
    // Only the listed positions are checked; the count row checks that argument 6 alone sets
    // GetIndexCount.
    for (const auto& [position, text] : row.texts) {
      EXPECT_EQ(item->IndexToString(position), text)
          << "base " << row.scale.base << " exponent " << row.scale.exponent << " step "
          << row.scale.step << " type " << row.scale.type_code << " position " << position;
    }
  }
}

TEST(BiosNumberItem, GivesTheExactFractionAndItsValue) {
  // Position 1 is 800 + 100 = 900, and exponent -1 gives a denominator of 10, so 90.
  const auto item = NumberItem({800, -1, 100, 0, 3});
  std::int32_t numerator = 0, denominator = 0;
  item->IndexToRational(1, numerator, denominator);
  EXPECT_EQ(numerator, 900);
  EXPECT_EQ(denominator, 10);
  EXPECT_EQ(item->IndexToValue(1), 90.0);

  // Position 9 is -50 + 9 * 5 = -5, and type 1 gives a denominator of 100, so -0.05.
  const auto scaled = NumberItem({-50, 0, 5, 1, 21});
  scaled->IndexToRational(9, numerator, denominator);
  EXPECT_EQ(numerator, -5);
  EXPECT_EQ(denominator, 100);
  // EXPECT_DOUBLE_EQ is used because -5 / 100 has no exact binary value, unlike 90.0.
  EXPECT_DOUBLE_EQ(scaled->IndexToValue(9), -0.05);
}

TEST(BiosNumberItem, ExtraTextsComeBeforeTheNumbers) {
  RecordingMessageBox boxes;
  const Scale scale{100, 0, 10, 0, 4};
  // The extra arguments are a count of 2 followed by two texts, after the seven number arguments.
  const auto [item, loaded] = Load<BiosNumberItemW>(NumberDescription(scale, {2, "Auto", "Off"}));
  ASSERT_TRUE(loaded);
  // 4 numbered positions plus 2 extra texts make 6.
  EXPECT_EQ(item->GetIndexCount(), 6u);
  EXPECT_EQ(item->IndexToString(0), L"Auto");
  EXPECT_EQ(item->IndexToString(1), L"Off");
  EXPECT_EQ(item->IndexToString(2), L"100");
  // Numbers start after the extra texts: position 5 is k = 3, so 100 + 3 * 10 = 130.
  EXPECT_EQ(item->IndexToString(5), L"130");
  // A valid set of extra texts loads without any message box.
  EXPECT_TRUE(boxes.shown().empty());

  // A number of an extra-text position says so, then answers for k = -2: 100 - 2 * 10.
  std::int32_t numerator = 0, denominator = 0;
  item->IndexToRational(0, numerator, denominator);
  EXPECT_EQ(numerator, 80);
  EXPECT_EQ(denominator, 1);
  // Position 1 is k = -1, so 100 - 10 = 90, and a box is still shown.
  EXPECT_EQ(item->IndexToValue(1), 90.0);
  const std::wstring text = L"Can not convert extra string to value";
  // Each failing call shows one box titled with its own method name and the same text.
  EXPECT_EQ(boxes.shown(),
            (std::vector<ShownMessageBox>{
                {platform::kNoWindow, text, L"IndexToRational Fail", platform::MB_OK},
                {platform::kNoWindow, text, L"IndexToValue Fail", platform::MB_OK}}));
}

TEST(BiosNumberItem, InvalidExtraTextsLeaveTheNumbers) {
  const Scale scale{100, 0, 10, 0, 4};
  const struct {
    const char* what;
    std::string description;
  } cases[] = {
      {"one argument only", NumberDescription(scale, {2})},
      {"a count of 0", NumberDescription(scale, {0, "Auto"})},
      {"more texts counted than follow", NumberDescription(scale, {3, "Auto", "Off"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [item, loaded] = Load<BiosNumberItemW>(c.description);
    // Bad extra texts make the load fail, but the number part from the first seven arguments is
    // kept.
    EXPECT_FALSE(loaded);
    EXPECT_EQ(item->GetIndexCount(), 4u);
    EXPECT_EQ(item->IndexToString(0), L"100");
  }

  // Fewer than 7 arguments: no positions, and every number is 0.
  const auto [short_item, loaded] =
      Load<BiosNumberItemW>(Describe({IdOfType(1), 0, 0, 0, BaseWord(scale), 10}));
  EXPECT_FALSE(loaded);
  EXPECT_EQ(short_item->GetIndexCount(), 0u);
  // Position 3 lies past a count of 0 yet still converts, giving 0; type 1 from IdOfType(1) still
  // gives two decimals.
  EXPECT_EQ(short_item->IndexToString(3), L"0.00");
}

TEST(BiosNumberItem, ArithmeticBeyond32BitsWrapsAsThe32BitFirmwareDoes) {
  // base + k * step modulo 2^32: 8388607 * 1000 + 1 does not fit in 32 bits.
  const auto big = NumberItem({1, 0, 8388607, 0, 0xFFFFFFFF});
  std::int32_t numerator = 0, denominator = 0;
  big->IndexToRational(1000, numerator, denominator);
  // The expected value uses unsigned arithmetic, whose wrap is defined, then reads the low 32 bits
  // as signed.
  EXPECT_EQ(numerator, static_cast<std::int32_t>(1u + 1000u * 8388607u));
  EXPECT_EQ(denominator, 1);
  EXPECT_EQ(big->IndexToString(1000),
            std::to_wstring(static_cast<std::int32_t>(1u + 1000u * 8388607u)));

  // 10^40 wraps to 0 modulo 2^32: the value is 0, written with all of its 40 decimals.
  const auto tiny = NumberItem({5, -40, 1, 0, 2});
  tiny->IndexToRational(0, numerator, denominator);
  EXPECT_EQ(numerator, 5);
  // The denominator is the wrapped 10^40, that is 0.
  EXPECT_EQ(denominator, 0);
  // With a denominator of 0 the value is expected to be 0.0, not a division result.
  EXPECT_EQ(tiny->IndexToValue(0), 0.0);
  EXPECT_EQ(tiny->IndexToString(0), L"0." + std::wstring(40, L'0'));

  // The numerator wraps too; the text is that of the wrapped number.
  const auto huge = NumberItem({3, 127, 0, 0, 1});
  huge->IndexToRational(0, numerator, denominator);
  std::uint32_t expected = 3;
  // The loop multiplies in uint32_t, so it wraps at each step just as the item's product does.
  for (int i = 0; i < 127; ++i) {
    expected *= 10;
  }
  EXPECT_EQ(numerator, static_cast<std::int32_t>(expected));
}

TEST(BiosNumberItem, WritesPointAndMinusWhateverTheLocale) {
  // Facets for both character types, so narrow and wide number formatting under the global locale
  // both use a comma.
  struct CommaDecimals : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
  };
  struct CommaDecimalsNarrow : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale takes ownership of the two facets created with new.
  const std::locale comma(std::locale(std::locale::classic(), new CommaDecimals),
                          new CommaDecimalsNarrow);
  // locale::global returns the locale it replaces, which is kept for restoring.
  const std::locale previous = std::locale::global(comma);
  const auto item = NumberItem({-50, 0, 5, 1, 21});
  const std::wstring text = item->IndexToString(9);
  // Restored before the check, so a failure message and later tests run under the previous global
  // locale.
  std::locale::global(previous);
  EXPECT_EQ(text, L"-0.05");
}

}  // namespace
}  // namespace biositems
