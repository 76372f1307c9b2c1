// The text painter: text layers, blended text and the caller's rectangle.
#include <gtest/gtest.h>

#include "app/gs/text_painter.h"
#include "platform/gdi32/gdi_text.h"
#include "tests/support/pixels.h"

namespace {

using gs::Rect;
using overlay_test::CountOther;
using overlay_test::Get;
using overlay_test::Make;
using overlay_test::Px;

constexpr unsigned kLevelFormat = 0x15;  // DT_CENTER | DT_VCENTER | DT_WORDBREAK

// Sets the canvas font to white at the given size (13 points by default). With white text each
// premultiplied channel equals the glyph coverage, and several tests below rely on that.
void WhiteFont(vcl::TBitmap& bitmap, int points = 13) {
  bitmap.Canvas().Font().SetColor(vcl::clWhite);
  bitmap.Canvas().Font().SetSize(points);
}

// The {9, 9, 9, 9} fill means any pixel the layer fails to rewrite counts as something other than
// transparent, even though the text is empty.
TEST(RenderTextLayer, EmptyTextGivesAFullyTransparentLayer) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 30, 20, {9, 9, 9, 9});
  WhiteFont(bitmap);
  gs::text::RenderTextLayer(bitmap, "", Rect{0, 0, 30, 20}, kLevelFormat);
  EXPECT_EQ(CountOther(bitmap, {0, 0, 0, 0}), 0);
}

// The rectangle leaves a margin on every side. Pixels there must keep their fill, while every
// pixel inside must be rewritten, so a layer placed at the wrong offset fails either way.
TEST(RenderTextLayer, ARectangleAwayFromTheOriginIsCoveredCompletely) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 50, 40, {9, 9, 9, 9});
  WhiteFont(bitmap, 8);
  const Rect rect{3, 5, 47, 31};
  gs::text::RenderTextLayer(bitmap, L"Ab", rect, kLevelFormat);
  int covered = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Px p = Get(bitmap, x, y);
      // Right and bottom are exclusive: x runs from 3 to 46 and y from 5 to 30, which is 44 by 26
      // pixels.
      const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      if (!inside) {
        ASSERT_EQ(p, (Px{9, 9, 9, 9})) << x << ", " << y;
        continue;
      }
      // White text: colour equals alpha equals coverage, every row and column of rect written.
      ASSERT_EQ(p, (Px{p.a, p.a, p.a, p.a})) << x << ", " << y;
      covered += p.a > 0 ? 1 : 0;
    }
  }
  // Requires real glyph coverage, so a rectangle that is merely cleared to zero fails.
  EXPECT_GT(covered, 10);
}

TEST(RenderTextLayer, ColourIsTheFontColourTimesCoverage) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 60, 30, {0, 0, 0, 0});
  bitmap.Canvas().Font().SetColor(0x0080FF);  // red 255, green 128, blue 0
  bitmap.Canvas().Font().SetSize(13);
  gs::text::RenderTextLayer(bitmap, "W", Rect{0, 0, 60, 30}, 0);
  bool full = false;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      const Px p = Get(bitmap, x, y);
      EXPECT_EQ(p.b, 0);
      // Green is 128 scaled by coverage with integer division. For example, coverage 200 gives 128
      // * 200 / 255 = 100.
      EXPECT_EQ(p.g, 128 * p.a / 255);
      EXPECT_EQ(p.r, p.a);
      full = full || p.a == 255;
    }
  }
  // At least one fully covered pixel must exist, so the checks above are also met at green 128 and
  // red 255.
  EXPECT_TRUE(full);
}

TEST(BlendTextOnBitmap, WhiteTextOverTransparentGivesFourEqualChannels) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 268, 268, {0, 0, 0, 0});
  WhiteFont(bitmap);
  // The text goes into the bottom band, y 218 to 267, of a 268-pixel square. The last two
  // arguments are as_layer 0 and blend 1, which blend the text.
  GetTextPainter().PaintText(bitmap, "Ivy Bridge 4.0G", Rect{0, 218, 268, 268}, kLevelFormat, 0, 1);
  int touched = 0;
  for (int y = 0; y < 268; ++y) {
    for (int x = 0; x < 268; ++x) {
      const Px p = Get(bitmap, x, y);
      ASSERT_EQ(p, (Px{p.a, p.a, p.a, p.a})) << x << ", " << y;
      if (p.a != 0) {
        ++touched;
        // Nothing may land above the rectangle's top.
        ASSERT_GE(y, 218);
      }
    }
  }
  EXPECT_GT(touched, 100);
}

TEST(BlendTextOnBitmap, AlphaBecomesCoverageOverTheTarget) {
  vcl::TBitmap plain;  // the coverage alone
  Make(plain, vcl::pf32bit, 80, 30, {0, 0, 0, 0});
  WhiteFont(plain);
  GetTextPainter().PaintText(plain, L"Go", Rect{0, 0, 80, 30}, 0, 0, 1);
  vcl::TBitmap half;  // over a half-transparent grey
  Make(half, vcl::pf32bit, 80, 30, {64, 64, 64, 128});
  WhiteFont(half);
  GetTextPainter().PaintText(half, L"Go", Rect{0, 0, 80, 30}, 0, 0, 1);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 80; ++x) {
      const int v = Get(plain, x, y).a;
      // Coverage v composites "over" the grey's alpha 128. For example, v 0 keeps 128, v 255 gives
      // 255, and v 100 gives 100 + 128 * 155 / 255, about 177.8.
      EXPECT_NEAR(Get(half, x, y).a, v + 128 * (255 - v) / 255.0, 1) << x << ", " << y;
    }
  }
}

TEST(PaintText, TheModesChooseLayerBlendOrPlainText) {
  // Each call builds a fresh opaque grey 40 by 20 bitmap, so the modes cannot see each other's
  // output.
  const auto paint = [](int as_layer, std::uint32_t blend) {
    auto bitmap = std::make_unique<vcl::TBitmap>();
    Make(*bitmap, vcl::pf32bit, 40, 20, {50, 50, 50, 255});
    WhiteFont(*bitmap);
    GetTextPainter().PaintText(*bitmap, "x", Rect{0, 0, 40, 20}, 0, as_layer, blend);
    return bitmap;
  };
  // A layer replaces the rectangle: where there is no text, alpha is 0.
  EXPECT_EQ(Get(*paint(1, 1), 39, 19), (Px{0, 0, 0, 0}));
  // Blended text keeps the opaque target opaque.
  const auto blended = paint(0, 1);
  // The text must have changed some pixel, or the opaque alpha check below would prove nothing.
  EXPECT_GT(CountOther(*blended, {50, 50, 50, 255}), 0);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      EXPECT_EQ(Get(*blended, x, y).a, 255);
    }
  }
  // Plain text: only the low byte of blend counts; the platform text clears the alpha it touches.
  const auto plain = paint(0, 0x100);
  // A count above zero shows the text took the plain path. Blending would have kept every alpha at
  // 255, as checked above.
  int cleared = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      cleared += Get(*plain, x, y).a == 0 ? 1 : 0;
    }
  }
  EXPECT_GT(cleared, 0);
  // After plain text, the canvas is left in transparent background mode.
  EXPECT_EQ(platform::GetBkMode(plain->Canvas().Handle()), platform::TRANSPARENT);
}

TEST(PaintText, NeverChangesTheCallersRectangleWhileMeasureTextDoes) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 100, 60, {0, 0, 0, 0});
  WhiteFont(bitmap);
  TTextPainter& painter = GetTextPainter();
  // Top equals bottom, so the rectangle has zero height and any measurement must change it.
  const Rect original{10, 20, 90, 20};
  Rect rect = original;
  // Covers every pairing of the two modes with the four overloads: narrow and wide strings, on a
  // bitmap or on its canvas.
  for (int as_layer : {0, 1}) {
    for (std::uint32_t blend : {0u, 1u}) {
      painter.PaintText(bitmap, "one two", rect, kLevelFormat, as_layer, blend);
      painter.PaintText(bitmap, L"one two", rect, kLevelFormat, as_layer, blend);
      painter.PaintText(bitmap.Canvas(), "one two", rect, kLevelFormat, as_layer, blend);
      painter.PaintText(bitmap.Canvas(), L"one two", rect, kLevelFormat, as_layer, blend);
      EXPECT_EQ(rect, original);
    }
  }
  painter.FinishText();
  Rect narrow = original;
  const int height = painter.MeasureText(bitmap.Canvas(), "one two", narrow, kLevelFormat);
  EXPECT_GT(height, 0);
  // MeasureText writes the text's height into bottom, counted from top, so bottom becomes 20 +
  // height.
  EXPECT_EQ(narrow.bottom, original.top + height);
  EXPECT_NE(narrow, original);
  Rect wide = original;
  EXPECT_EQ(painter.MeasureText(bitmap.Canvas(), L"one two", wide, kLevelFormat), height);
  // The narrow and wide forms of the same text measure identically.
  EXPECT_EQ(wide, narrow);
}

TEST(PaintText, OnCanvasesBlendsOrPutsTheLayer) {
  vcl::TBitmap blended;
  // The target is a 24-bit white bitmap. Red text over it must keep red at 255 everywhere and
  // leave some pixel pure red.
  Make(blended, vcl::pf24bit, 40, 20, {255, 255, 255, 0});
  blended.Canvas().Font().SetColor(0x0000FF);  // red
  blended.Canvas().Font().SetSize(13);
  GetTextPainter().PaintText(blended.Canvas(), "W", Rect{0, 0, 40, 20}, 0, 0, 1);
  bool red = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      const Px p = Get(blended, x, y);
      EXPECT_EQ(p.r, 255);  // red over white keeps red full
      red = red || (p.b == 0 && p.g == 0);
    }
  }
  EXPECT_TRUE(red);

  vcl::TBitmap put;
  Make(put, vcl::pf32bit, 40, 20, {255, 255, 255, 255});
  WhiteFont(put);
  // as_layer 1 on a canvas puts the layer, so a textless corner of the opaque white target becomes
  // fully transparent.
  GetTextPainter().PaintText(put.Canvas(), "W", Rect{0, 0, 40, 20}, 0, 1, 0);
  EXPECT_EQ(Get(put, 39, 19), (Px{0, 0, 0, 0}));
}

TEST(PaintText, AnEmptyPictureStaysEmpty) {
  vcl::TBitmap empty;
  // Has a pixel format but no size. Painting in either mode must not give it one.
  empty.SetPixelFormat(vcl::pf32bit);
  WhiteFont(empty);
  GetTextPainter().PaintText(empty, "Ivy Bridge 4.0G", Rect{0, 218, 268, 268}, kLevelFormat, 0, 1);
  GetTextPainter().PaintText(empty, "Ivy Bridge 4.0G", Rect{0, 218, 268, 268}, kLevelFormat, 1, 0);
  EXPECT_TRUE(empty.Empty());
  vcl::TBitmap rgb;  // a layer needs alpha: rows of a 24-bit bitmap are not written
  Make(rgb, vcl::pf24bit, 10, 10, {1, 2, 3, 0});
  // Only returning is required here; the pixels are not checked afterwards.
  GetTextPainter().PaintText(rgb, "", Rect{0, 0, 10, 10}, 0, 1, 0);
}

}  // namespace
