// The DrawText line layout with made-up metrics: every character 10 pixels wide, a space 5,
// lines 12 pixels high.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/gdi32/gdi_text.h"
#include "platform/gdi32/text_layout.h"

namespace {

using namespace platform;

// Every advance is fixed, so each expected x, width and result in the table is plain arithmetic: a
// letter is 10, a space 5, a line break 0, and "aaa bbb" measures 3 × 10 + 5 + 3 × 10 = 65.
class FixedMetrics final : public text::Metrics {
 public:
  int Advance(wchar_t c) override { return c == L' ' ? 5 : (c == L'\r' || c == L'\n') ? 0 : 10; }
  int LineHeight() override { return 12; }
};

// One laid-out line: its text after prefix handling, the left and top where it is drawn, and its
// width.
struct Expected {
  std::wstring text;
  int x;
  int y;
  int width;
};

// The name becomes the test's name. The result is where the text ends, measured from the
// rectangle's top: two lines from the top give 24, and the single line centred in a 50-high
// rectangle starts 19 down and gives 19 + 12 = 31.
struct LayoutCase {
  const wchar_t* name;
  std::wstring text;
  RECT rect;
  UINT format;
  std::vector<Expected> lines;
  int result;
};

// Empty fixture; the cases come from the table below.
class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// The line counts are compared with ASSERT first, so the loop never indexes past the end of either
// list.
TEST_P(LayoutTable, LinesPlacesAndResult) {
  const LayoutCase& c = GetParam();
  FixedMetrics metrics;
  const text::Layout layout = text::LayoutText(c.text, c.rect, c.format, metrics);
  ASSERT_EQ(layout.lines.size(), c.lines.size());
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    EXPECT_EQ(layout.lines[i].text, c.lines[i].text) << "line " << i;
    EXPECT_EQ(layout.lines[i].x, c.lines[i].x) << "line " << i;
    EXPECT_EQ(layout.lines[i].y, c.lines[i].y) << "line " << i;
    EXPECT_EQ(layout.lines[i].width, c.lines[i].width) << "line " << i;
  }
  // Compared even when there are no lines: the empty text must give 0.
  EXPECT_EQ(layout.result, c.result);
}

// Centring floors half the spare width. "aaa bbb" in 75 gets (75 - 65) / 2 = 5, "ccc" gets (75 -
// 30) / 2 = 22, and "ab" in 268 gets (268 - 20) / 2 = 124. With DT_BOTTOM, y is 50 - 12 = 38.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTable,
    ::testing::Values(
        // Breaks between words where the next word would cross the right edge.
        LayoutCase{L"wordbreak",
                   L"aaa bbb ccc",
                   {0, 0, 75, 40},
                   DT_WORDBREAK,
                   {{L"aaa bbb", 0, 0, 65}, {L"ccc", 0, 12, 30}},
                   24},
        LayoutCase{L"centred",
                   L"aaa bbb ccc",
                   {0, 100, 75, 140},
                   DT_WORDBREAK | DT_CENTER,
                   {{L"aaa bbb", 5, 100, 65}, {L"ccc", 22, 112, 30}},
                   24},
        // A word wider than the rectangle stands alone and is not cut.
        LayoutCase{L"long word",
                   L"aaaaaaaaaa b",
                   {0, 0, 50, 40},
                   DT_WORDBREAK,
                   {{L"aaaaaaaaaa", 0, 0, 100}, {L"b", 0, 12, 10}},
                   24},
        // With DT_EDITCONTROL it starts a line and is broken between characters.
        LayoutCase{
            L"long word, edit control",
            L"b aaaaaaaaaa",
            {0, 0, 45, 60},
            DT_WORDBREAK | DT_EDITCONTROL,
            {{L"b", 0, 0, 10}, {L"aaaa", 0, 12, 40}, {L"aaaa", 0, 24, 40}, {L"aa", 0, 36, 20}},
            48},
        LayoutCase{L"long word first, edit control",
                   L"aaaaaa b",
                   {0, 0, 45, 60},
                   DT_WORDBREAK | DT_EDITCONTROL,
                   {{L"aaaa", 0, 0, 40}, {L"aa b", 0, 12, 35}},
                   24},
        // Line breaks break with and without DT_WORDBREAK; CR LF is one break.
        LayoutCase{L"breaks",
                   L"a\r\nb\nc\rd",
                   {0, 0, 100, 100},
                   0,
                   {{L"a", 0, 0, 10}, {L"b", 0, 12, 10}, {L"c", 0, 24, 10}, {L"d", 0, 36, 10}},
                   48},
        // DT_VCENTER moves only single-line text.
        LayoutCase{
            L"vcenter multi-line", L"ab", {0, 218, 268, 268}, 0x15, {{L"ab", 124, 218, 20}}, 12},
        LayoutCase{L"vcenter single line",
                   L"ab\ncd",
                   {0, 218, 268, 268},
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                   {{L"ab\ncd", 114, 237, 40}},
                   31},
        LayoutCase{L"bottom",
                   L"ab",
                   {0, 0, 100, 50},
                   DT_BOTTOM | DT_SINGLELINE | DT_RIGHT,
                   {{L"ab", 80, 38, 20}},
                   50},
        // Trailing spaces do not count for the width.
        LayoutCase{L"trailing spaces",
                   L"ab   ",
                   {0, 0, 100, 50},
                   DT_WORDBREAK | DT_CENTER,
                   {{L"ab", 40, 0, 20}},
                   12},
        // Prefixes: '&' vanishes, "&&" is one '&'; DT_NOPREFIX keeps them.
        LayoutCase{L"prefix", L"&File a&&b", {0, 0, 200, 50}, 0, {{L"File a&b", 0, 0, 75}}, 12},
        LayoutCase{L"no prefix", L"&a", {0, 0, 200, 50}, DT_NOPREFIX, {{L"&a", 0, 0, 20}}, 12},
        LayoutCase{L"hidden prefix",
                   L"&File a&&b",
                   {0, 0, 200, 50},
                   DT_HIDEPREFIX,
                   {{L"File a&b", 0, 0, 75}},
                   12},
        LayoutCase{L"empty", L"", {0, 0, 200, 50}, DT_WORDBREAK, {}, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& param_info) {
      // Test names may hold only letters, digits and underscores, so spaces and commas become '_'.
      // Each wide character is narrowed by a cast, which keeps the table's ASCII names as they
      // are.
      std::string name;
      for (const wchar_t* p = param_info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<int>(*p)) ? static_cast<char>(*p) : '_';
      }
      return name;
    });

// The underline index counts within its own line's text after the '&' is removed. In "bcd" the
// marked 'c' is at 1, and a line without a prefix holds -1.
TEST(Layout, PrefixUnderlinesTheCharacterOnItsLine) {
  FixedMetrics metrics;
  const text::Layout layout =
      text::LayoutText(L"aa\nb&cd", {0, 0, 100, 100}, DT_WORDBREAK, metrics);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].underline, -1);
  EXPECT_EQ(layout.lines[1].text, L"bcd");
  EXPECT_EQ(layout.lines[1].underline, 1);
}

// The '&' is still removed from the text, but no character is marked.
TEST(Layout, HiddenPrefixesUnderlineNothing) {
  FixedMetrics metrics;
  const text::Layout layout = text::LayoutText(L"b&cd", {0, 0, 100, 100}, DT_HIDEPREFIX, metrics);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.lines[0].text, L"bcd");
  EXPECT_EQ(layout.lines[0].underline, -1);
}

// The rectangle's width and half-width cannot be computed in int without overflowing. The line
// must still be laid out whole, 10 + 5 + 10 = 25 wide.
TEST(Layout, ExtremeRectanglesDoNotOverflow) {
  FixedMetrics metrics;
  const text::Layout layout = text::LayoutText(L"a b", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                                               DT_CENTER | DT_WORDBREAK, metrics);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.width, 25);
}

}  // namespace
