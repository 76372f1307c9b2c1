// DrawText with real fonts: the face that is found, coverage from white on black, clipping
// and measuring.
#include <gtest/gtest.h>

#include "platform/gdi32/gdi_handles.h"
#include "platform/gdi32/gdi_text.h"
#include "tests/support/pixels.h"

namespace {

using namespace platform;
using overlay_test::Get;
using overlay_test::Make;
using overlay_test::Px;

UniqueFont MakeFont(const wchar_t* face, int points) {
  LOGFONTW description{};
  description.lfHeight = PointsToHeight(points);
  description.lfWeight = FW_NORMAL;
  std::wcsncpy(description.lfFaceName, face, LF_FACESIZE - 1);
  return UniqueFont(CreateFontIndirectW(&description));
}

TEST(Fonts, TheDefaultFaceIsTahomaAtEightPoints) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  EXPECT_EQ(FontFamilyOf(DefaultGuiFont()), L"Tahoma");
  EXPECT_EQ(PointsToHeight(8), -11);
  EXPECT_EQ(PointsToHeight(13), -17);
  const UniqueFont missing = MakeFont(L"No Such Face Anywhere", 8);
  EXPECT_EQ(FontFamilyOf(missing.get()), L"Tahoma");
}

// Draws text white on black into a 32-bit bitmap whose alpha starts at 255.
void DrawWhite(vcl::TBitmap& bitmap, const wchar_t* text, RECT rect, UINT format, int points) {
  Make(bitmap, vcl::pf32bit, 120, 40, {0, 0, 0, 255});
  const HDC dc = bitmap.Canvas().Handle();
  const UniqueFont font = MakeFont(L"Tahoma", points);
  const ScopedSelect<HFONT> select(dc, font.get());
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text, -1, &rect, format);
}

TEST(DrawText, WhiteOnBlackLeavesTheCoverageInEveryColourByte) {
  vcl::TBitmap bitmap;
  DrawWhite(bitmap, L"Level 2", {0, 0, 120, 40}, DT_CENTER, 13);
  int touched = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Px p = Get(bitmap, x, y);
      if (p == Px{0, 0, 0, 255}) {
        continue;
      }
      ++touched;
      EXPECT_EQ(p.b, p.g);
      EXPECT_EQ(p.b, p.r);
      EXPECT_EQ(p.a, 0) << "text clears the fourth byte, as GDI does";
    }
  }
  EXPECT_GT(touched, 50);
}

// Fonts prepared on their own thread: text drawn while the preparation may still run waits for
// it and has the same pixels as text drawn afterwards; preparing again changes nothing.
TEST(Fonts, TextDrawnWhilePreparedIsTheSameAsAfterwards) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  PrepareFonts();
  vcl::TBitmap first;
  DrawWhite(first, L"Level 2", {0, 0, 120, 40}, DT_CENTER, 13);
  PrepareFonts();
  vcl::TBitmap second;
  DrawWhite(second, L"Level 2", {0, 0, 120, 40}, DT_CENTER, 13);
  int touched = 0;
  for (int y = 0; y < first.Height(); ++y) {
    for (int x = 0; x < first.Width(); ++x) {
      EXPECT_EQ(Get(first, x, y), Get(second, x, y)) << x << ", " << y;
      touched += Get(first, x, y) != Px{0, 0, 0, 255};
    }
  }
  EXPECT_GT(touched, 50);
  EXPECT_EQ(FontFamilyOf(DefaultGuiFont()), L"Tahoma");
}

TEST(DrawText, StaysInsideItsRectangleUnlessNoClip) {
  const auto rightmost = [](const vcl::TBitmap& bitmap) {
    int right = -1;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        if (Get(bitmap, x, y) != Px{0, 0, 0, 255}) {
          right = std::max(right, x);
        }
      }
    }
    return right;
  };
  vcl::TBitmap clipped;
  DrawWhite(clipped, L"WWWWWWWW", {0, 0, 20, 40}, DT_SINGLELINE, 13);
  EXPECT_EQ(rightmost(clipped), 19);
  vcl::TBitmap unclipped;
  DrawWhite(unclipped, L"WWWWWWWW", {0, 0, 20, 40}, DT_SINGLELINE | DT_NOCLIP, 13);
  EXPECT_GT(rightmost(unclipped), 60);
}

TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 100, 100, {0, 0, 0, 255});
  const HDC dc = bitmap.Canvas().Handle();
  SetTextColor(dc, RGB(255, 255, 255));
  TEXTMETRICW metrics{};
  ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
  RECT rect{5, 7, 60, 7};
  const int height = DrawTextW(dc, L"one two three four", -1, &rect, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(height % metrics.tmHeight, 0);
  EXPECT_GE(height, 2 * metrics.tmHeight);
  EXPECT_EQ(rect.top, 7);
  EXPECT_EQ(rect.bottom, 7 + height);
  EXPECT_GT(rect.right, 5);
  EXPECT_LE(rect.right, 60);
  EXPECT_EQ(overlay_test::CountOther(bitmap, {0, 0, 0, 255}), 0);
}

// Tahoma has no Chinese: fontconfig's face for each character draws it, at the font's size,
// as Windows links a font for the characters a face lacks (the installers' Chinese buttons).
TEST(Fonts, CharactersTheFaceLacksAreDrawnWithAFaceThatHasThem) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  vcl::TBitmap first;
  DrawWhite(first, L"\u78BA", {0, 0, 120, 40}, 0, 9);
  vcl::TBitmap second;
  DrawWhite(second, L"\u5B9A", {0, 0, 120, 40}, 0, 9);
  int differ = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      differ += Get(first, x, y) != Get(second, x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(differ, 20) << "two missing-glyph boxes would look the same";

  const HDC dc = first.Canvas().Handle();
  const UniqueFont font = MakeFont(L"Tahoma", 9);
  const ScopedSelect<HFONT> select(dc, font.get());
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"\u78BA\u5B9A", 2, &size));
  EXPECT_GE(size.cx, 2 * 11);  // full-width characters, about an em (12 pixels) each
  EXPECT_LE(size.cx, 2 * 13);
  TEXTMETRICW metrics{};
  ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
  EXPECT_EQ(size.cy, metrics.tmHeight) << "the line height stays the face's own";
  EXPECT_EQ(FontFamilyOf(font.get()), L"Tahoma");
}

// Arial is not installed; fontconfig's metric-compatible face stands in.
TEST(Fonts, ArialIsLiberationSans) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  EXPECT_EQ(FontFamilyOf(MakeFont(L"Arial", 10).get()), L"Liberation Sans");
}

TEST(DrawText, NarrowTextIsInTheSystemCodePage) {
  vcl::TBitmap wide;
  DrawWhite(wide, L"caf\u00e9 \u20ac", {0, 0, 120, 40}, 0, 13);
  vcl::TBitmap narrow;
  Make(narrow, vcl::pf32bit, 120, 40, {0, 0, 0, 255});
  const HDC dc = narrow.Canvas().Handle();
  const UniqueFont font = MakeFont(L"Tahoma", 13);
  const ScopedSelect<HFONT> select(dc, font.get());
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  RECT rect{0, 0, 120, 40};
  DrawTextA(dc, "caf\xe9 \x80", -1, &rect, 0);  // Windows-1252: e acute, euro sign
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      ASSERT_EQ(Get(narrow, x, y), Get(wide, x, y)) << x << ", " << y;
    }
  }
}

}  // namespace
