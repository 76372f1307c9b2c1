// The bitmap operations of the overlay: premultiplying, clipping, blending and copying.
#include <gtest/gtest.h>

#include <climits>

#include "app/gs/arithmetic.h"
#include "app/gs/bitmap_ops.h"
#include "platform/gdi32/gdi_handles.h"
#include "tests/support/pixels.h"

namespace {

using gs::Point;
using gs::Rect;
using overlay_test::Get;
using overlay_test::Make;
using overlay_test::Px;
using overlay_test::Set;

// Each colour channel becomes colour times alpha / 255 rounded down, and alpha stays as it was.
// For example, 200 * 128 / 255 = 100.39 gives 100, 3 * 254 / 255 = 2.99 gives 2, and 1 * 254 / 255
// gives 0.
TEST(PremultiplyBitmap, MultipliesColourByAlphaRoundingDown) {
  const struct {
    Px in;
    Px out;
  } cases[] = {
      {{200, 100, 50, 128}, {100, 50, 25, 128}},
      {{255, 255, 255, 0}, {0, 0, 0, 0}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}},
      {{1, 2, 3, 254}, {0, 1, 2, 254}},
  };
  vcl::TBitmap bitmap;
  // The bitmap is one row with one pixel per case, so a single call checks every case, each in its
  // own column.
  Make(bitmap, vcl::pf32bit, std::size(cases), 1, {0, 0, 0, 0});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Set(bitmap, static_cast<int>(i), 0, cases[i].in);
  }
  gs::PremultiplyBitmap(bitmap);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Get(bitmap, static_cast<int>(i), 0), cases[i].out) << "case " << i;
  }
}

TEST(PixelMath, DivideBy255IsIntegerDivisionForEveryProductOfTwoBytes) {
  // The loop runs from 0 to 65025, which covers every product of two bytes. ASSERT stops at the
  // first mismatch instead of reporting thousands.
  for (unsigned x = 0; x <= 255 * 255; ++x) {
    ASSERT_EQ(gs::DivideBy255(x), x / 255) << x;
  }
}

TEST(PremultiplyBitmap, LeavesOtherFormatsAlone) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf24bit, 2, 2, {200, 100, 50, 0});
  gs::PremultiplyBitmap(bitmap);
  // A 24-bit pixel has no alpha; Get reports it as -1, so every pixel must still read as the fill
  // colour.
  EXPECT_EQ(overlay_test::CountOther(bitmap, {200, 100, 50, -1}), 0);
}

// The rectangle is in target coordinates, and the origin is the source point that meets its
// top-left corner. The expected values are the clipped rectangle and the origin after clipping.
struct ClipCase {
  Rect rect;
  Point origin;
  int source_width, source_height, target_width, target_height;
  Rect expected;
  Point expected_origin;
};

class ClipBlendRectTable : public ::testing::TestWithParam<ClipCase> {};

// ClipBlendRect takes the origin by reference and moves it by as much as the left or top edge was
// cut. In the first case the left edge goes from -10 to 0, so the origin's x goes from 0 to 10.
TEST_P(ClipBlendRectTable, ClipsAndMovesTheOrigin) {
  const ClipCase& c = GetParam();
  vcl::TBitmap source;
  vcl::TBitmap target;
  source.SetSize(c.source_width, c.source_height);
  target.SetSize(c.target_width, c.target_height);
  Point origin = c.origin;
  const Rect clipped = gs::ClipBlendRect(target, c.rect, source, origin);
  EXPECT_EQ(clipped, c.expected);
  EXPECT_EQ(origin, c.expected_origin);
  // Whatever the case, the clipped rectangle never reaches past the target.
  EXPECT_LE(clipped.right, c.target_width);
  EXPECT_LE(clipped.bottom, c.target_height);
}

// In the fifth case the source is 100 x 100 and the origin is (80, 90), so only 20 columns and 10
// rows remain: right = 10 + 20 = 30 and bottom = 10 + 10 = 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipBlendRectTable,
    ::testing::Values(
        ClipCase{{-10, 0, 90, 50}, {0, 0}, 100, 50, 200, 200, {0, 0, 90, 50}, {10, 0}},
        // A target narrower than the rectangle limits the right edge.
        ClipCase{{0, 0, 100, 50}, {0, 0}, 100, 50, 60, 200, {0, 0, 60, 50}, {0, 0}},
        ClipCase{{0, 0, 50, 50}, {-5, -3}, 100, 100, 200, 200, {5, 3, 50, 50}, {0, 0}},
        ClipCase{{-10, -10, 20, 20}, {-5, 0}, 100, 100, 200, 200, {0, 0, 20, 20}, {5, 10}},
        ClipCase{{10, 10, 60, 60}, {80, 90}, 100, 100, 200, 200, {10, 10, 30, 20}, {80, 90}},
        // No source pixels from the origin on: empty.
        ClipCase{{0, 0, 50, 50}, {120, 0}, 100, 100, 200, 200, {0, 0, 0, 50}, {120, 0}},
        ClipCase{{0, 0, 50, 50}, {0, 0}, 0, 0, 200, 200, {0, 0, 0, 0}, {0, 0}},
        // Extreme values neither overflow nor leave the target.
        ClipCase{{INT_MIN, 0, INT_MAX, 10}, {0, 0}, 10, 10, 5, 5, {0, 0, 0, 5}, {INT_MAX, 0}}));

// The source colour is straight, not premultiplied. The expected pixel is read from a 24-bit
// result, so its alpha is -1.
struct SoftCase {
  std::uint8_t alpha;
  Px source;
  Px target;
  Px expected;
};

class SoftBlend24Table : public ::testing::TestWithParam<SoftCase> {};

// The weight of the source is its own alpha times the constant alpha, both over 255. Alpha 128 at
// constant 255 and alpha 255 at constant 128 both give 150, and a source alpha of 0 leaves the
// target untouched.
TEST_P(SoftBlend24Table, MixesStraightColourInDoublePrecision) {
  const SoftCase& c = GetParam();
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source, vcl::pf32bit, 2, 2, c.source);
  Make(target, vcl::pf32bit, 2, 2, c.target);
  gs::SoftBlend24(target, {0, 0, 2, 2}, source, {0, 0}, c.alpha);
  // The blend converts the 32-bit target to 24 bits.
  EXPECT_EQ(target.PixelFormat(), vcl::pf24bit);
  EXPECT_EQ(Get(target, 1, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoftBlend24Table,
    ::testing::Values(SoftCase{255, {200, 150, 100, 0}, {10, 20, 30, 99}, {10, 20, 30, -1}},
                      SoftCase{255, {200, 150, 100, 255}, {10, 20, 30, 99}, {200, 150, 100, -1}},
                      SoftCase{0, {200, 150, 100, 255}, {10, 20, 30, 99}, {10, 20, 30, -1}},
                      // k = 128/255: 200k + 100(1 - k) = 150.19..., truncated.
                      SoftCase{255, {200, 200, 200, 128}, {100, 100, 100, 0}, {150, 150, 150, -1}},
                      SoftCase{128, {200, 200, 200, 255}, {100, 100, 100, 0}, {150, 150, 150, -1}},
                      // 255 * (k=1/255) + 0 = 0.99..., truncated to 0.
                      SoftCase{1, {255, 255, 255, 255}, {0, 0, 0, 0}, {1, 1, 1, -1}}));

TEST(SoftBlend24, WritesRowsDirectlyAndNeedsA32BitSource) {
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source, vcl::pf32bit, 2, 2, {9, 9, 9, 255});
  Make(target, vcl::pf24bit, 4, 4, {0, 0, 0, 0});
  // The canvas's origin and clip do not apply to rows written directly.
  platform::SetViewportOrgEx(target.Canvas().Handle(), 2, 2, nullptr);
  gs::BlendBitmapSoft(target, {0, 0, 2, 2}, source, {0, 0}, 255);
  EXPECT_EQ(Get(target, 0, 0), (Px{9, 9, 9, -1}));
  EXPECT_EQ(Get(target, 2, 2), (Px{0, 0, 0, -1}));
  // A rectangle beyond both bitmaps is kept inside them.
  gs::SoftBlend24(target, {3, 3, 100, 100}, source, {1, 1}, 255);
  EXPECT_EQ(Get(target, 3, 3), (Px{9, 9, 9, -1}));
  vcl::TBitmap source24;
  Make(source24, vcl::pf24bit, 4, 4, {7, 7, 7, 0});
  // The source has no alpha, so this blend writes nothing: (1, 2) lay outside the first blend and
  // is still black.
  gs::SoftBlend24(target, {0, 0, 4, 4}, source24, {0, 0}, 255);
  EXPECT_EQ(Get(target, 1, 2), (Px{0, 0, 0, -1}));
}

// Drawn through the canvas, the blend lands at viewport origin (3, 3). The clip region spans
// columns 3 to 4 and rows 3 to 7, so only columns 3 to 4 of rows 3 to 6 change: 2 * 4 pixels.
TEST(BlendBitmap, HonoursTheCanvasOriginAndClip) {
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source, vcl::pf32bit, 4, 4, {100, 100, 100, 128});
  Make(target, vcl::pf32bit, 8, 8, {0, 0, 0, 0});
  const platform::HDC dc = target.Canvas().Handle();
  platform::SetViewportOrgEx(dc, 3, 3, nullptr);
  const platform::UniqueRegion clip(platform::CreateRectRgn(3, 3, 5, 8));
  platform::SelectClipRgn(dc, clip.get());
  gs::BlendBitmap(target, {0, 0, 4, 4}, source, {0, 0}, 255);
  EXPECT_EQ(Get(target, 3, 3), (Px{100, 100, 100, 128}));
  EXPECT_EQ(Get(target, 4, 6), (Px{100, 100, 100, 128}));
  EXPECT_EQ(Get(target, 5, 3), (Px{0, 0, 0, 0}));
  EXPECT_EQ(overlay_test::CountOther(target, {0, 0, 0, 0}), 2 * 4);
}

// A 24-bit source counts as opaque, so the target takes its colour at alpha 255.
TEST(BlendBitmap, ASourceWithoutAlphaBlendsByTheConstantAlphaOnly) {
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source, vcl::pf24bit, 2, 2, {200, 100, 0, 0});
  Make(target, vcl::pf32bit, 2, 2, {0, 0, 0, 0});
  gs::BlendBitmap(target, {0, 0, 2, 2}, source, {0, 0}, 255);
  EXPECT_EQ(Get(target, 1, 1), (Px{200, 100, 0, 255}));
}

TEST(CanvasOperations, GrabPutAndBlendOnACanvas) {
  vcl::TBitmap canvas_bitmap;
  Make(canvas_bitmap, vcl::pf24bit, 6, 6, {0, 0, 200, 0});
  vcl::TCanvas& canvas = canvas_bitmap.Canvas();

  vcl::TBitmap grabbed;
  grabbed.SetPixelFormat(vcl::pf32bit);
  // The rectangle {1, 1, 4, 3} sets the grabbed bitmap's size to 3 x 2, and its pixel (2, 1) comes
  // from the canvas at (3, 2).
  gs::GrabCanvasRect(canvas, grabbed, {1, 1, 4, 3});
  EXPECT_EQ(grabbed.Width(), 3);
  EXPECT_EQ(grabbed.Height(), 2);
  EXPECT_EQ(Get(grabbed, 2, 1), (Px{0, 0, 200, 0}));

  vcl::TBitmap half_blue;  // premultiplied: blue 255 at alpha 128
  Make(half_blue, vcl::pf32bit, 2, 2, {128, 0, 0, 128});
  // Over red 200, premultiplied blue 128 at alpha 128 gives blue 128 + 0 and red 200 * (1 - 128 /
  // 255), about 99.6. That is why red is checked only to within 1.
  gs::BlendBitmapOnCanvas(canvas, {2, 2, 4, 4}, half_blue, {0, 0}, 255);
  const Px mixed = Get(canvas_bitmap, 3, 3);
  EXPECT_EQ(mixed.b, 128);
  EXPECT_NEAR(mixed.r, 100, 1);
  EXPECT_EQ(Get(canvas_bitmap, 1, 1), (Px{0, 0, 200, -1}));

  vcl::TBitmap target;
  Make(target, vcl::pf32bit, 4, 4, {1, 1, 1, 255});
  canvas.SetCopyMode(0);
  // The put copies rather than blends, so the target pixel takes the source's alpha of 128 as
  // well. (0, 0) lies outside the rectangle and stays as it was.
  gs::PutBitmapOnCanvas(target.Canvas(), {1, 1, 3, 3}, half_blue, {1, 1});
  EXPECT_EQ(Get(target, 1, 1), (Px{128, 0, 0, 128}));  // replaced, alpha included
  EXPECT_EQ(Get(target, 0, 0), (Px{1, 1, 1, 255}));
  // After the put, the target's canvas is left in cmSrcCopy mode.
  EXPECT_EQ(target.Canvas().CopyMode(), vcl::cmSrcCopy);
}

}  // namespace
