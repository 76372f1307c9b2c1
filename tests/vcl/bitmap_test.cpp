// TBitmap and TCanvas: resizing, pixel formats, rows, Assign, change notification.
#include <gtest/gtest.h>

#include "tests/support/pixels.h"

namespace {

using overlay_test::Get;
using overlay_test::Make;
using overlay_test::Px;

// Exercises vcl::TBitmap, TCanvas and TFont through the pixel helpers Make, Get, Set and
// CountOther. Make builds a bitmap of a given format and size filled with one pixel, and the
// others read, write or count single pixels. As the brush test shows, Px lists the bytes as
// stored: blue, green, red, then alpha. The tests cover resizing with the brush fill, emptying,
// format conversion, checked top-down scan lines, Assign and OnChange, adopting a handle, the
// canvas keeping its origin while the handle is out, CopyRect's copy mode, and font size against
// height.
TEST(TBitmap, ResizingKeepsWhatFitsAndFillsTheRestWithTheBrush) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 2, 2, {1, 2, 3, 4});
  bitmap.Canvas().Brush().SetColor(0x332211);  // red 0x11, green 0x22, blue 0x33
  bitmap.SetSize(3, 1);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 1);
  // Pixel (1,0) lies inside both the old 2x2 and the new 3x1 size, so it keeps its value; (2,0) is
  // new and takes the brush colour with alpha zero.
  EXPECT_EQ(Get(bitmap, 1, 0), (Px{1, 2, 3, 4}));
  EXPECT_EQ(Get(bitmap, 2, 0), (Px{0x33, 0x22, 0x11, 0}));
  // Black fills are transparent black in 32 bits, so a new frame starts see-through.
  vcl::TBitmap frame;
  frame.Canvas().Brush().SetColor(vcl::clBlack);
  frame.SetWidth(4);
  frame.SetHeight(3);
  // No format was set, so it stays pfDevice, yet every pixel still reads as all zeros.
  EXPECT_EQ(frame.PixelFormat(), vcl::pfDevice);
  EXPECT_EQ(overlay_test::CountOther(frame, {0, 0, 0, 0}), 0);
}

TEST(TBitmap, SizeZeroOrLessEmptiesIt) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf24bit, 2, 2, {1, 2, 3, 0});
  bitmap.SetWidth(-5);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Handle(), nullptr);
  // Emptying frees the handle but keeps the chosen format for the next size.
  EXPECT_EQ(bitmap.PixelFormat(), vcl::pf24bit);
}

TEST(TBitmap, PixelFormatConversionsDropOrZeroTheAlpha) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 1, 1, {10, 20, 30, 40});
  bitmap.SetPixelFormat(vcl::pf24bit);
  // Going to 24 bits drops the alpha byte, which Get reports as -1; going back to 32 bits keeps
  // the colour, and alpha comes back as 0.
  EXPECT_EQ(Get(bitmap, 0, 0), (Px{10, 20, 30, -1}));
  bitmap.SetPixelFormat(vcl::pf32bit);
  EXPECT_EQ(Get(bitmap, 0, 0), (Px{10, 20, 30, 0}));
  // pf8bit is refused with an exception and the format stays as it was.
  EXPECT_THROW(bitmap.SetPixelFormat(vcl::pf8bit), vcl::EInvalidGraphicOperation);
  EXPECT_EQ(bitmap.PixelFormat(), vcl::pf32bit);
}

TEST(TBitmap, ScanLineRowsRunFromTheTopAndAreChecked) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf24bit, 5, 3, {0, 0, 0, 0});
  // A row of 5 pixels at 3 bytes each is 15 bytes, padded to 16; the positive step means row 0 is
  // the top row.
  EXPECT_EQ(bitmap.ScanLine(1) - bitmap.ScanLine(0), 16);  // rows padded to four bytes
  // Rows outside 0..Height-1, and any row of an empty bitmap, throw instead of returning a
  // pointer.
  EXPECT_THROW(bitmap.ScanLine(3), vcl::EInvalidGraphicOperation);
  EXPECT_THROW(bitmap.ScanLine(-1), vcl::EInvalidGraphicOperation);
  vcl::TBitmap empty;
  EXPECT_THROW(empty.ScanLine(0), vcl::EInvalidGraphicOperation);
}

TEST(TBitmap, AssignCopiesTheImageAndRaisesOnChange) {
  vcl::TBitmap source;
  Make(source, vcl::pf32bit, 3, 2, {5, 6, 7, 8});
  vcl::TBitmap copy;
  int changes = 0;
  copy.OnChange = [&](vcl::TBitmap& sender) {
    EXPECT_EQ(&sender, &copy);
    ++changes;
  };
  // Assign copies into a new handle and raises OnChange once, with the copy as sender.
  copy.Assign(&source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.PixelFormat(), vcl::pf32bit);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_NE(copy.Handle(), source.Handle());
  // Changing the source afterwards leaves the copy as it was, so the two share no pixels.
  overlay_test::Set(source, 0, 0, {0, 0, 0, 0});
  EXPECT_EQ(Get(copy, 0, 0), (Px{5, 6, 7, 8}));
  copy.Canvas().FillRect({0, 0, 1, 1});
  EXPECT_EQ(changes, 2);
  // Assigning nullptr empties the copy and also counts as a change.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(changes, 3);
}

TEST(TBitmap, TakesOwnershipOfAHandleAndItsFormat) {
  platform::BITMAPINFO info{};
  // A height of -2 gives a top-down 4x2 DIB of 24 bits, which the bitmap adopts as pf24bit.
  info.bmiHeader = {
      sizeof(platform::BITMAPINFOHEADER), 4, -2, 1, 24, platform::BI_RGB, 0, 0, 0, 0, 0};
  vcl::TBitmap bitmap;
  bitmap.SetHandle(
      platform::CreateDIBSection(nullptr, &info, platform::DIB_RGB_COLORS, nullptr, nullptr, 0));
  EXPECT_EQ(bitmap.PixelFormat(), vcl::pf24bit);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 2);
  // A device-compatible bitmap reports pfDevice, but its rows can still be read: row 2 of 3 gives
  // a pointer.
  bitmap.SetHandle(platform::CreateCompatibleBitmap(nullptr, 3, 3));
  EXPECT_EQ(bitmap.PixelFormat(), vcl::pfDevice);
  EXPECT_NE(bitmap.ScanLine(2), nullptr);
}

TEST(TCanvas, KeepsOriginAndClipWhileTheBitmapIsHandedOut) {
  vcl::TBitmap bitmap;
  Make(bitmap, vcl::pf32bit, 4, 4, {0, 0, 0, 0});
  platform::HDC dc = bitmap.Canvas().Handle();
  // With the origin moved to (2,2), drawing at (0,0) lands on pixel (2,2).
  platform::SetViewportOrgEx(dc, 2, 2, nullptr);
  // Handing out the bitmap handle takes it out of the canvas's context for a moment.
  ASSERT_NE(bitmap.Handle(), nullptr);
  bitmap.Canvas().Brush().SetColor(vcl::clWhite);
  bitmap.Canvas().FillRect({0, 0, 1, 1});
  // The fill landed at (2,2) and the canvas kept the same DC, so the origin survived the handle
  // being handed out.
  EXPECT_EQ(Get(bitmap, 2, 2), (Px{255, 255, 255, 0}));
  EXPECT_EQ(bitmap.Canvas().Handle(), dc);
}

TEST(TCanvas, CopyRectCopiesOnlyWithSrcCopy) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  vcl::TBitmap source;
  vcl::TBitmap target;
  Make(source, vcl::pf32bit, 2, 2, {1, 2, 3, 4});
  Make(target, vcl::pf32bit, 2, 2, {0, 0, 0, 0});
  target.Canvas().SetCopyMode(0x00EE0086);  // SRCPAINT is not offered
  target.Canvas().CopyRect({0, 0, 2, 2}, source.Canvas(), {0, 0, 2, 2});
  // With any mode other than cmSrcCopy, CopyRect leaves the target untouched.
  EXPECT_EQ(Get(target, 0, 0), (Px{0, 0, 0, 0}));
  target.Canvas().SetCopyMode(vcl::cmSrcCopy);
  // Copies source pixel (0,0) to target (1,1) only; target (0,0) stays zero.
  target.Canvas().CopyRect({1, 1, 2, 2}, source.Canvas(), {0, 0, 1, 1});
  EXPECT_EQ(Get(target, 1, 1), (Px{1, 2, 3, 4}));
  EXPECT_EQ(Get(target, 0, 0), (Px{0, 0, 0, 0}));
}

TEST(TFont, SizeAndHeightDescribeTheSameFont) {
  vcl::TFont font;
  EXPECT_EQ(font.Name(), L"Tahoma");
  EXPECT_EQ(font.Size(), 8);
  font.SetSize(13);
  // Height is the negative pixel height for the point size: 13 points give -17, and Size still
  // reads back 13.
  EXPECT_EQ(font.Height(), -17);
  EXPECT_EQ(font.Size(), 13);
  vcl::TFont copy;
  copy.SetColor(vcl::clWhite);
  copy.Assign(font);
  EXPECT_EQ(copy.Size(), 13);
  // Assign takes both size and colour, so the copy's white becomes the font's default black.
  EXPECT_EQ(copy.Color(), vcl::clBlack);
}

}  // namespace
