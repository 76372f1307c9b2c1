// Drawing contexts: filling, copying and AlphaBlend with the origin and clip region applied.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gdi32/gdi_handles.h"
#include "tests/support/pixels.h"

namespace {

using namespace platform;
using overlay_test::Get;
using overlay_test::Make;
using overlay_test::Px;

// The AlphaBlend formula in real numbers, for one channel.
int ExpectedBlend(int s, int d, int source_alpha, int constant, bool per_pixel) {
  // coverage is the share of the target that is replaced: sa*constant/255² with per-pixel alpha,
  // constant/255 without. The source counts as already multiplied by its alpha, so it is scaled
  // only by constant/255. First case: s=100, sa=128, constant=255, d=200 gives 100 +
  // 200*(1-128/255) = 199.6, rounded to 200.
  const double coverage = per_pixel ? source_alpha * constant / (255.0 * 255.0) : constant / 255.0;
  return static_cast<int>(std::lround(s * constant / 255.0 + d * (1 - coverage)));
}

// Allows one step per channel for rounding differences.
void ExpectNear(Px actual, Px expected) {
  EXPECT_NEAR(actual.b, expected.b, 1) << actual << " vs " << expected;
  EXPECT_NEAR(actual.g, expected.g, 1) << actual << " vs " << expected;
  EXPECT_NEAR(actual.r, expected.r, 1) << actual << " vs " << expected;
  EXPECT_NEAR(actual.a, expected.a, 1) << actual << " vs " << expected;
}

// source_format chooses a 32-bit or a 24-bit source; constant and alpha_format fill the
// BLENDFUNCTION.
struct BlendCase {
  vcl::TPixelFormat source_format;
  Px source;
  Px target;
  BYTE constant;
  BYTE alpha_format;
};

class AlphaBlendFormula : public ::testing::TestWithParam<BlendCase> {};

TEST_P(AlphaBlendFormula, EveryChannelFollowsTheBlendFunction) {
  const BlendCase& c = GetParam();
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source, c.source_format, 3, 2, c.source);
  Make(target, vcl::pf32bit, 3, 2, c.target);
  // The BLENDFUNCTION fields, in order: operation, flags (0), constant alpha, alpha format.
  ASSERT_TRUE(AlphaBlend(target.Canvas().Handle(), 0, 0, 3, 2, source.Canvas().Handle(), 0, 0, 3, 2,
                         {AC_SRC_OVER, 0, c.constant, c.alpha_format}));
  const bool per_pixel = c.alpha_format == AC_SRC_ALPHA;
  // A source without an alpha byte counts as opaque.
  const int sa = c.source_format == vcl::pf32bit ? c.source.a : 255;
  // The alpha channel blends like a colour channel, with the source alpha as its source value.
  const Px expected{ExpectedBlend(c.source.b, c.target.b, sa, c.constant, per_pixel),
                    ExpectedBlend(c.source.g, c.target.g, sa, c.constant, per_pixel),
                    ExpectedBlend(c.source.r, c.target.r, sa, c.constant, per_pixel),
                    ExpectedBlend(sa, c.target.a, sa, c.constant, per_pixel)};
  // Every pixel was filled the same, so the bottom-right one is checked.
  ExpectNear(Get(target, 2, 1), expected);
}

// In the 24-bit case the source alpha counts as 255 and coverage is 100/255, so the target alpha
// becomes 255*100/255 + 40*155/255 ≈ 124.3, that is 124.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlphaBlendFormula,
    ::testing::Values(
        BlendCase{vcl::pf32bit, {100, 50, 25, 128}, {200, 200, 200, 255}, 255, AC_SRC_ALPHA},
        BlendCase{vcl::pf32bit, {100, 50, 25, 128}, {200, 100, 0, 255}, 128, AC_SRC_ALPHA},
        BlendCase{vcl::pf32bit, {255, 255, 255, 255}, {0, 0, 0, 0}, 77, AC_SRC_ALPHA},
        BlendCase{vcl::pf32bit, {0, 0, 0, 0}, {10, 20, 30, 40}, 255, AC_SRC_ALPHA},
        // Without per-pixel alpha every channel, alpha included, mixes by the constant alpha.
        BlendCase{vcl::pf32bit, {100, 50, 25, 128}, {200, 100, 0, 255}, 128, 0},
        BlendCase{vcl::pf32bit, {100, 50, 25, 0}, {200, 100, 0, 200}, 255, 0},
        BlendCase{vcl::pf24bit, {100, 50, 25, 0}, {200, 100, 0, 40}, 100, 0}));

TEST(AlphaBlend, GoesThroughTheDrawingOriginAndClipRegion) {
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source, vcl::pf32bit, 10, 10, {255, 255, 255, 255});
  Make(target, vcl::pf32bit, 20, 20, {0, 0, 0, 0});
  const HDC dc = target.Canvas().Handle();
  // Logical (0,0) lands on device (5,4), so the 10x10 blend covers x 5..14 and y 4..13.
  SetViewportOrgEx(dc, 5, 4, nullptr);
  // The clip is in device coordinates and cuts off columns 5 and 6.
  const UniqueRegion clip(CreateRectRgn(7, 4, 20, 20));
  SelectClipRgn(dc, clip.get());
  ASSERT_TRUE(AlphaBlend(dc, 0, 0, 10, 10, source.Canvas().Handle(), 0, 0, 10, 10,
                         {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  const Px white{255, 255, 255, 255};
  const Px empty{0, 0, 0, 0};
  EXPECT_EQ(Get(target, 6, 4), empty);  // inside the blend, outside the clip
  EXPECT_EQ(Get(target, 7, 4), white);
  EXPECT_EQ(Get(target, 14, 13), white);
  EXPECT_EQ(Get(target, 15, 13), empty);  // beyond the blend's right edge
  EXPECT_EQ(Get(target, 14, 14), empty);
  // Columns 7..14 by rows 4..13 are white: 8 x 10 pixels and nothing else.
  EXPECT_EQ(overlay_test::CountOther(target, empty), 8 * 10);
}

TEST(AlphaBlend, RefusesWhatGdiRefuses) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  vcl::TBitmap source24;
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source24, vcl::pf24bit, 4, 4, {1, 2, 3, 0});
  Make(source, vcl::pf32bit, 4, 4, {9, 9, 9, 9});
  Make(target, vcl::pf32bit, 8, 8, {0, 0, 0, 0});
  const HDC dc = target.Canvas().Handle();
  const BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Per-pixel alpha from a 24-bit source, which has no alpha byte.
  EXPECT_FALSE(AlphaBlend(dc, 0, 0, 4, 4, source24.Canvas().Handle(), 0, 0, 4, 4, per_pixel));
  // A source rectangle starting at x 1 with width 4 reaches past the 4-pixel-wide source.
  EXPECT_FALSE(AlphaBlend(dc, 0, 0, 4, 4, source.Canvas().Handle(), 1, 0, 4, 4, per_pixel));
  // The source and target sizes differ.
  EXPECT_FALSE(AlphaBlend(dc, 0, 0, 4, 4, source.Canvas().Handle(), 0, 0, 3, 4, per_pixel));
  // Negative widths.
  EXPECT_FALSE(AlphaBlend(dc, 0, 0, -4, 4, source.Canvas().Handle(), 0, 0, -4, 4, per_pixel));
  // Alpha format 2 is neither 0 nor AC_SRC_ALPHA.
  EXPECT_FALSE(
      AlphaBlend(dc, 0, 0, 4, 4, source.Canvas().Handle(), 0, 0, 4, 4, {AC_SRC_OVER, 0, 255, 2}));
  // None of the refused calls may have drawn anything.
  EXPECT_EQ(overlay_test::CountOther(target, {0, 0, 0, 0}), 0);
}

TEST(AlphaBlend, OntoItsOwnBitmapReadsTheSourceBeforeWriting) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 4, 1, {0, 0, 0, 0});
  overlay_test::Set(bitmap, 0, 0, {10, 10, 10, 255});
  overlay_test::Set(bitmap, 1, 0, {20, 20, 20, 255});
  const HDC dc = bitmap.Canvas().Handle();
  // Pixels 0..1 blend onto pixels 1..2 of the same row, and alpha 255 makes the result a copy.
  // Pixel 2 gets the old 20 only if pixel 1 was read before it was overwritten with 10.
  ASSERT_TRUE(AlphaBlend(dc, 1, 0, 2, 1, dc, 0, 0, 2, 1, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  EXPECT_EQ(Get(bitmap, 1, 0), (Px{10, 10, 10, 255}));
  EXPECT_EQ(Get(bitmap, 2, 0), (Px{20, 20, 20, 255}));
}

TEST(AlphaBlend, OntoAFreshBitmapGivesWhatItGivesOntoZeroes) {
  vcl::TBitmap picture;
  Make(picture, vcl::pf32bit, 9, 7, {0, 0, 0, 0});
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      // a runs through 0..255; x=1, y=1 gives 128, so that pixel is {96, 64, 128, 128}, with no
      // colour above its alpha.
      const int a = (x * 37 + y * 91) % 256;
      overlay_test::Set(picture, x, y, {a * 3 / 4, a / 2, a, a});
    }
  }
  for (const BYTE constant : {BYTE{255}, BYTE{200}, BYTE{1}}) {
    vcl::TBitmap fresh;  // never touched: known to be zero
    fresh.SetPixelFormat(vcl::pf32bit);
    fresh.Canvas().Brush().SetColor(vcl::clBlack);
    fresh.SetSize(9, 7);
    vcl::TBitmap zeroed;  // zero too, but written through its rows
    Make(zeroed, vcl::pf32bit, 9, 7, {0, 0, 0, 0});
    // Each target is blended twice, in turn, so both a first blend and a blend onto earlier
    // results are compared.
    for (vcl::TBitmap* target : {&fresh, &zeroed, &fresh, &zeroed}) {
      AlphaBlend(target->Canvas().Handle(), 0, 0, 9, 7, picture.Canvas().Handle(), 0, 0, 9, 7,
                 {AC_SRC_OVER, 0, constant, AC_SRC_ALPHA});
    }
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) {
        // The results must match pixel for pixel for every constant.
        ASSERT_EQ(Get(fresh, x, y), Get(zeroed, x, y)) << x << ", " << y;
      }
    }
  }
}

// A bitmap whose rows its owner holds may be written behind the drawing layer's back, also
// after a black fill of the whole of it: a blend onto it must see those pixels.
TEST(AlphaBlend, OntoABlackFilledBitmapSeesPixelsWrittenThroughItsRows) {
  vcl::TBitmap picture;
  Make(picture, vcl::pf32bit, 2, 1, {40, 40, 40, 128});
  vcl::TBitmap target;
  Make(target, vcl::pf32bit, 2, 1, {0, 0, 0, 0});  // its rows are handed out
  // The black fill covers the whole bitmap; the pixel set afterwards goes through its rows, not
  // through the canvas.
  target.Canvas().Brush().SetColor(vcl::clBlack);
  target.Canvas().FillRect({0, 0, 2, 1});
  overlay_test::Set(target, 1, 0, {200, 200, 200, 255});
  ASSERT_TRUE(AlphaBlend(target.Canvas().Handle(), 0, 0, 2, 1, picture.Canvas().Handle(), 0, 0, 2,
                         1, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // Pixel 0 holds the fill, which is all zero, so only the source remains.
  EXPECT_EQ(Get(target, 0, 0), (Px{40, 40, 40, 128}));
  // Pixel 1 keeps 255-128 = 127 parts in 255 of the target: each colour becomes 40 + 200*127/255
  // and alpha becomes 128 + 255*127/255 = 255.
  ExpectNear(Get(target, 1, 0), Px{40 + 200 * 127 / 255, 40 + 200 * 127 / 255, 40 + 200 * 127 / 255,
                                   128 + 255 * 127 / 255});
}

TEST(FillRect, WritesSixteenBitPixels) {
  for (const vcl::TPixelFormat format : {vcl::pf15bit, vcl::pf16bit}) {
    vcl::TBitmap target;
    Make(target, format, 5, 3, {0, 0, 0, 0});
    target.Canvas().Brush().SetColor(RGB(255, 0, 255));
    // The rectangle's right and bottom edges are exclusive, so it covers x 1..3 on row 1 only.
    target.Canvas().FillRect({1, 1, 4, 2});
    // Magenta must read back exactly in both formats.
    EXPECT_EQ(Get(target, 1, 1), (Px{255, 0, 255, -1}));
    EXPECT_EQ(Get(target, 3, 1), (Px{255, 0, 255, -1}));
    // x 4 and row 0 lie outside the rectangle and stay zero.
    EXPECT_EQ(Get(target, 4, 1), (Px{0, 0, 0, -1}));
    EXPECT_EQ(Get(target, 1, 0), (Px{0, 0, 0, -1}));
  }
}

TEST(FillRect, WritesColourWithAlphaZeroInsideOriginAndClip) {
  vcl::TBitmap target;
  Make(target, vcl::pf32bit, 6, 6, {1, 1, 1, 255});
  const HDC dc = target.Canvas().Handle();
  // Origin (2,2) and a device-space clip of x 0..3 leave only x 2..3, y 2..5 of the 10x10 fill
  // inside the 6x6 bitmap.
  SetViewportOrgEx(dc, 2, 2, nullptr);
  const UniqueRegion clip(CreateRectRgn(0, 0, 4, 6));
  SelectClipRgn(dc, clip.get());
  const UniqueBrush brush(CreateSolidBrush(RGB(10, 20, 30)));
  const RECT rect{0, 0, 10, 10};
  FillRect(dc, &rect, brush.get());
  // RGB(10,20,30) is stored blue first, and the alpha byte is set to 0.
  EXPECT_EQ(Get(target, 2, 2), (Px{30, 20, 10, 0}));
  EXPECT_EQ(Get(target, 3, 5), (Px{30, 20, 10, 0}));
  // Column 4 is outside the clip and (1,1) lies before the origin, so both keep the start colour.
  EXPECT_EQ(Get(target, 4, 2), (Px{1, 1, 1, 255}));
  EXPECT_EQ(Get(target, 1, 1), (Px{1, 1, 1, 255}));
}

TEST(BitBlt, CopiesAlphaBetween32BitBitmapsAndWritesZeroFrom24Bit) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  vcl::TBitmap source32;
  vcl::TBitmap source24;
  vcl::TBitmap target;
  Make(source32, vcl::pf32bit, 2, 2, {1, 2, 3, 4});
  Make(source24, vcl::pf24bit, 2, 2, {5, 6, 7, 0});
  Make(target, vcl::pf32bit, 4, 2, {9, 9, 9, 9});
  const HDC dc = target.Canvas().Handle();
  EXPECT_TRUE(BitBlt(dc, 0, 0, 2, 2, source32.Canvas().Handle(), 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dc, 2, 0, 2, 2, source24.Canvas().Handle(), 0, 0, SRCCOPY));
  // The 32-bit source's alpha of 4 is copied; from the 24-bit source the alpha byte becomes 0.
  EXPECT_EQ(Get(target, 1, 1), (Px{1, 2, 3, 4}));
  EXPECT_EQ(Get(target, 3, 1), (Px{5, 6, 7, 0}));
  // A raster operation other than SRCCOPY is refused.
  EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, source32.Canvas().Handle(), 0, 0, 0x00EE0086));
}

// Whole rows lie end to end in memory and may be copied at once: down and up within one bitmap
// (the rectangles overlapping), and between bitmaps of one width, every row lands where it
// should.
TEST(BitBlt, CopiesWholeRowsWithinAndBetweenBitmaps) {
  const auto numbered = [](vcl::TBitmap& bitmap) {
    Make(bitmap, vcl::pf32bit, 3, 5, {0, 0, 0, 0});
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 3; ++x) {
        // Each pixel records its column in b, its row in g, 10*row+column in r and 200+row in a.
        overlay_test::Set(bitmap, x, y, {x, y, 10 * y + x, 200 + y});
      }
    }
  };
  const auto row_of = [](const vcl::TBitmap& bitmap, int y) {
    return Get(bitmap, 2, y).g;  // the source row a pixel came from
  };
  vcl::TBitmap down;
  numbered(down);
  // Rows 0..2 are copied onto rows 2..4; the areas overlap in row 2, so the copy must not read
  // rows it has already overwritten.
  EXPECT_TRUE(BitBlt(down.Canvas().Handle(), 0, 2, 3, 3, down.Canvas().Handle(), 0, 0, SRCCOPY));
  vcl::TBitmap up;
  numbered(up);
  EXPECT_TRUE(BitBlt(up.Canvas().Handle(), 0, 0, 3, 3, up.Canvas().Handle(), 0, 2, SRCCOPY));
  vcl::TBitmap other;
  numbered(other);
  vcl::TBitmap target;
  Make(target, vcl::pf32bit, 3, 5, {9, 9, 9, 9});
  EXPECT_TRUE(BitBlt(target.Canvas().Handle(), 0, 1, 3, 3, other.Canvas().Handle(), 0, 2, SRCCOPY));
  // down keeps rows 0 and 1 and then holds old rows 0, 1, 2; up holds old rows 2, 3, 4 and keeps
  // rows 3 and 4.
  const int want_down[5] = {0, 1, 0, 1, 2};
  const int want_up[5] = {2, 3, 4, 3, 4};
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(row_of(down, y), want_down[y]) << "row " << y;
    EXPECT_EQ(row_of(up, y), want_up[y]) << "row " << y;
  }
  EXPECT_EQ(Get(target, 0, 0), (Px{9, 9, 9, 9}));
  // Target row 1 came from source row 2, so pixel 1 is {1, 2, 21, 202}; row 3 came from source row
  // 4, giving {2, 4, 42, 204}.
  EXPECT_EQ(Get(target, 1, 1), (Px{1, 2, 21, 202}));
  EXPECT_EQ(Get(target, 2, 3), (Px{2, 4, 42, 204}));
  // Rows 0 and 4 lie outside the copy and keep their fill.
  EXPECT_EQ(Get(target, 0, 4), (Px{9, 9, 9, 9}));
}

TEST(BitBlt, ConvertsThroughSixteenBitFormats) {
  vcl::TBitmap source;
  vcl::TBitmap middle;
  vcl::TBitmap target;
  Make(source, vcl::pf24bit, 1, 1, {255, 0, 255, 0});
  Make(middle, vcl::pf16bit, 1, 1, {0, 0, 0, 0});
  Make(target, vcl::pf24bit, 1, 1, {0, 0, 0, 0});
  BitBlt(middle.Canvas().Handle(), 0, 0, 1, 1, source.Canvas().Handle(), 0, 0, SRCCOPY);
  BitBlt(target.Canvas().Handle(), 0, 0, 1, 1, middle.Canvas().Handle(), 0, 0, SRCCOPY);
  // The colour must survive the trip through 16 bits unchanged.
  EXPECT_EQ(Get(target, 0, 0), (Px{255, 0, 255, -1}));
}

TEST(DrawingContext, SaveAndRestoreBringBackOriginAndClip) {
  vcl::TBitmap target;
  Make(target, vcl::pf32bit, 4, 4, {0, 0, 0, 0});
  const HDC dc = target.Canvas().Handle();
  const UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
  // With no clip selected, GetClipRgn returns 0.
  EXPECT_EQ(GetClipRgn(dc, region.get()), 0);
  // SaveDC returns the level that RestoreDC later brings back.
  const int level = SaveDC(dc);
  SetViewportOrgEx(dc, 3, 4, nullptr);
  const UniqueRegion clip(CreateRectRgn(1, 1, 2, 2));
  SelectClipRgn(dc, clip.get());
  // With a clip selected it returns 1 and copies the clip into region.
  EXPECT_EQ(GetClipRgn(dc, region.get()), 1);
  RECT box{};
  GetRgnBox(region.get(), &box);
  EXPECT_EQ(box, (RECT{1, 1, 2, 2}));
  // Restoring brings back the origin (0,0) and no clip.
  ASSERT_TRUE(RestoreDC(dc, level));
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  EXPECT_EQ(origin, (POINT{0, 0}));
  EXPECT_EQ(GetClipRgn(dc, region.get()), 0);
  // The restore used up the saved level, so restoring to it again fails.
  EXPECT_FALSE(RestoreDC(dc, level));
}

TEST(Bitmaps, OneContextAtATimeAndNoDeletingWhileSelected) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  BITMAPINFO info{};
  // 2x2 pixels, height -2 for rows from the top, 1 plane, 32 bits per pixel, uncompressed.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(bitmap);
  EXPECT_NE(bits, nullptr);
  const UniqueDc first(CreateCompatibleDC(nullptr));
  const UniqueDc second(CreateCompatibleDC(nullptr));
  // SelectObject gives back the bitmap the context held before, kept here to put back later.
  const HBITMAP stock = SelectObject(first.get(), bitmap.get());
  EXPECT_NE(stock, nullptr);
  // A bitmap selected into one context cannot be selected into a second one, nor deleted.
  EXPECT_EQ(SelectObject(second.get(), bitmap.get()), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap.get()));
  // Once the first context takes back its own bitmap, the second may select this one, and the
  // bitmap it gives back equals stock.
  SelectObject(first.get(), stock);
  EXPECT_EQ(SelectObject(second.get(), bitmap.get()), stock);
  SelectObject(second.get(), stock);

  BITMAP record{};
  // GetObjectW fills the whole BITMAP record and returns its size; bmBits is the pointer that
  // CreateDIBSection gave.
  ASSERT_EQ(GetObjectW(bitmap.get(), sizeof record, &record), static_cast<int>(sizeof record));
  EXPECT_EQ(record.bmWidth, 2);
  EXPECT_EQ(record.bmHeight, 2);
  EXPECT_EQ(record.bmBitsPixel, 32);
  EXPECT_EQ(record.bmBits, bits);

  info.bmiHeader.biHeight = 2;  // rows from the bottom are not offered
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  // A width of 70000 is refused.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 70000, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

}  // namespace
