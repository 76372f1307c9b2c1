// PNG decoding and the image library's conversion into premultiplied bitmaps.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gdiplus/gdiplus.h"
#include "platform/gdiplus/png.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/temp_prefix.h"
#include "tests/support/pixels.h"
#include "tests/support/png_maker.h"

namespace {

using overlay_test::Bytes;
using overlay_test::MakePng;
using overlay_test::PngLayout;
using platform::DecodePng;

// Assumes rows packed four bytes per pixel, with no padding. The offset is computed in size_t
// before multiplying. The bytes are returned as ints, so failures print numbers rather than
// characters.
std::vector<int> Pixel(const platform::DecodedImage& image, int x, int y) {
  const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The layouts follow PNG's own fields: width, height, bit depth, colour type (6 RGBA, 2 RGB, 0
// grey, 4 grey with alpha, 3 palette), then rows that each begin with a filter byte of 0. The
// output is blue, green, red, alpha, not premultiplied: grey 9 at alpha 0 still decodes to {9, 9,
// 9, 0}.
TEST(DecodePng, EveryColourTypeBecomesStraightBgra) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  struct Case {
    const char* name;
    PngLayout layout;
    std::vector<int> first;  // blue, green, red, alpha of pixel (0, 0)
    std::vector<int> second;
  } cases[] = {
      {"rgba",
       {2, 1, 8, 6, {0, 10, 20, 30, 40, 255, 255, 255, 128}},
       {30, 20, 10, 40},
       {255, 255, 255, 128}},
      {"rgb", {2, 1, 8, 2, {0, 10, 20, 30, 1, 2, 3}}, {30, 20, 10, 255}, {3, 2, 1, 255}},
      {"grey", {2, 1, 8, 0, {0, 7, 200}}, {7, 7, 7, 255}, {200, 200, 200, 255}},
      {"grey and alpha", {2, 1, 8, 4, {0, 9, 0, 250, 255}}, {9, 9, 9, 0}, {250, 250, 250, 255}},
      {"palette with transparency",
       {2, 1, 8, 3, {0, 1, 0}, {1, 2, 3, 40, 50, 60}, {255, 0}},
       {60, 50, 40, 0},  // index 1: tRNS 0
       {3, 2, 1, 255}},  // index 0: tRNS 255
      // Sixteen-bit samples without gamma information are read as linear light by libpng and
      // encoded to sRGB: half green becomes 186.
      {"sixteen bits",
       {1, 1, 16, 6, {0, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF}},
       {0, 186, 255, 255},
       {}},
  };
  // Each case is checked on its own, and its name is streamed with each failure to tell them
  // apart.
  for (const Case& c : cases) {
    const Bytes png = MakePng(c.layout);
    const std::optional<platform::DecodedImage> image = DecodePng(png);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, static_cast<int>(c.layout.width)) << c.name;
    EXPECT_EQ(Pixel(*image, 0, 0), c.first) << c.name;
    // The sixteen-bit case is one pixel wide, so it has no second pixel to check.
    if (!c.second.empty()) {
      EXPECT_EQ(Pixel(*image, 1, 0), c.second) << c.name;
    }
  }
}

// Every refusal must be an empty optional rather than a partial image.
TEST(DecodePng, RefusesBrokenAndOversizedFiles) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  const Bytes good = MakePng({1, 1, 8, 6, {0, 1, 2, 3, 4}});
  ASSERT_TRUE(DecodePng(good));
  EXPECT_FALSE(DecodePng({}));
  // Only the first 8 bytes are kept, which is exactly the PNG signature, with no chunks after it.
  EXPECT_FALSE(DecodePng(Bytes(good.begin(), good.begin() + 8)));
  EXPECT_FALSE(DecodePng(Bytes(good.begin(), good.end() - 20)));  // image data cut short
  Bytes bad_crc = good;
  // The signature (8), IHDR's length and type (4 + 4) and its 13 data bytes end at offset 28, so
  // byte 29 is the first byte of IHDR's checksum.
  bad_crc[29] ^= 0xFF;  // inside IHDR's checksum
  EXPECT_FALSE(DecodePng(bad_crc));
  // A 4 × 4 RGBA image needs 4 × (1 + 16) bytes of rows, but only one filter byte and four samples
  // are given.
  const Bytes short_rows = MakePng({4, 4, 8, 6, {0, 1, 2, 3, 4}});
  EXPECT_FALSE(DecodePng(short_rows));
  // One pixel wider than the side limit; a single row is enough to trip it.
  const Bytes huge = MakePng({platform::kMaxPngSide + 1, 1, 8, 6, {0}});
  EXPECT_FALSE(DecodePng(huge));
  // 16384 × 8193 pixels is also refused, although it is only one row deeper than a 16384 × 8192
  // image.
  const Bytes too_many = MakePng({16384, 8193, 8, 6, {0}});
  EXPECT_FALSE(DecodePng(too_many));
  // A zero width is refused.
  EXPECT_FALSE(DecodePng(MakePng({0, 1, 8, 6, {0}})));
}

// The first pixel's colour, 100, 50, 25 at alpha 128, comes back scaled by 255 / 128 and rounded:
// 199.2 → 199, 99.6 → 100, 49.8 → 50. The zero-alpha pixel stays all zero.
TEST(WritePng, RoundTripsAndUndoesPremultiplication) {
  platform::testing::TempPrefix prefix;
  const std::uint8_t pixels[] = {100, 50, 25, 128, 0, 0, 0, 0};
  const auto file = prefix.path() / "out.png";
  ASSERT_TRUE(platform::WritePng(file, 2, 1, pixels, 8, true));
  std::ifstream in(file, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<platform::DecodedImage> image = DecodePng(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<int>{199, 100, 50, 128}));
  EXPECT_EQ(Pixel(*image, 1, 0), (std::vector<int>{0, 0, 0, 0}));
  // The write fails when the target's folder does not exist.
  EXPECT_FALSE(platform::WritePng(prefix.path() / "no" / "folder.png", 2, 1, pixels, 8, false));
}

// Each test starts the image library in SetUp and shuts it down in TearDown with the same token.
// Files live under a fresh temporary prefix, and Write hands the library their Windows-style path.
class ImageLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const platform::Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(platform::Gdiplus::GdiplusStartup(&token_, &input, nullptr), platform::Gdiplus::Ok);
  }
  void TearDown() override { platform::Gdiplus::GdiplusShutdown(token_); }

  std::wstring Write(const char* name, const Bytes& bytes) {
    const auto file = prefix_.path() / name;
    overlay_test::WriteBytes(file, bytes);
    return platform::ToWindowsPath(file);
  }

  platform::testing::TempPrefix prefix_;
  // Written by GdiplusStartup; a test that restarts the library must leave its new token here for
  // TearDown.
  std::uintptr_t token_ = 0;
};

// The three pixels are fully transparent white, half-transparent white and opaque colour. Over a
// black background the results come out premultiplied: 0, then 255 × 128 / 255 = 128, then the
// opaque colour in blue-green-red order.
TEST_F(ImageLibrary, ComposesOverTheBackgroundKeepingTheImagesAlpha) {
  const std::wstring file = Write(
      "a.png", MakePng({3, 1, 8, 6, {0, 255, 255, 255, 0, 255, 255, 255, 128, 10, 20, 30, 255}}));
  platform::Gdiplus::Bitmap image(file.c_str());
  ASSERT_EQ(image.GetLastStatus(), platform::Gdiplus::Ok);
  EXPECT_EQ(image.GetWidth(), 3u);
  EXPECT_EQ(image.GetHeight(), 1u);
  platform::HBITMAP handle = nullptr;
  ASSERT_EQ(image.GetHBITMAP(0xFF000000, &handle), platform::Gdiplus::Ok);
  vcl::TBitmap bitmap;
  // The wrapper takes the handle over.
  bitmap.SetHandle(handle);
  EXPECT_EQ(bitmap.PixelFormat(), vcl::pf32bit);
  using overlay_test::Px;
  EXPECT_EQ(overlay_test::Get(bitmap, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(overlay_test::Get(bitmap, 1, 0), (Px{128, 128, 128, 128}));
  EXPECT_EQ(overlay_test::Get(bitmap, 2, 0), (Px{30, 20, 10, 255}));
  // Over white the transparent pixel shows the background.
  platform::HBITMAP over_white = nullptr;
  // Over white, the transparent pixel's colour becomes the background's 255, but its alpha stays
  // the image's 0.
  ASSERT_EQ(image.GetHBITMAP(0xFFFFFFFF, &over_white), platform::Gdiplus::Ok);
  bitmap.SetHandle(over_white);
  EXPECT_EQ(overlay_test::Get(bitmap, 0, 0), (Px{255, 255, 255, 0}));
}

// Covers a missing file, a file that is not a PNG, a call made after shutdown, and the same call
// after a restart.
TEST_F(ImageLibrary, ReportsMissingUnknownAndNotStarted) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  using namespace platform::Gdiplus;
  GpBitmap* bitmap = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromFile(L"Z:\\no\\such\\file.png", &bitmap), FileNotFound);
  EXPECT_EQ(bitmap, nullptr);
  const std::wstring text = Write("t.png", Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'});
  EXPECT_EQ(GdipCreateBitmapFromFile(text.c_str(), &bitmap), UnknownImageFormat);
  // Shuts the library down in the middle of the test, so the next call must report that it is not
  // initialised.
  GdiplusShutdown(token_);
  const std::wstring good = Write("g.png", MakePng({1, 1, 8, 6, {0, 1, 2, 3, 4}}));
  EXPECT_EQ(GdipCreateBitmapFromFile(good.c_str(), &bitmap), GdiplusNotInitialized);
  const GdiplusStartupInput input;
  // Restarted so that TearDown's shutdown again matches a startup.
  GdiplusStartup(&token_, &input, nullptr);
  EXPECT_EQ(GdipCreateBitmapFromFile(good.c_str(), &bitmap), Ok);
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
}

// A bitmap made from a file knows its size from the header; its pixels are decoded when they
// are first asked for, so image data cut short fails then, and the header alone never disagrees
// with the decoded image.
TEST_F(ImageLibrary, KnowsItsSizeAtOnceAndDecodesWhenThePixelsAreAskedFor) {
  SKIP_WHERE_THE_SYSTEM_DRAWS();
  using namespace platform::Gdiplus;
  // Three rows, each a filter byte plus 5 pixels of 4 bytes, give 3 × 21 = 63 zero bytes.
  const Bytes good = MakePng({5, 3, 8, 6, Bytes(3 * (1 + 5 * 4), 0)});
  const struct {
    const char* file;
    Bytes bytes;
    // The status expected from GetHBITMAP, when the pixels are first decoded.
    GpStatus pixels;
  } cases[] = {
      {"whole.png", good, Ok},
      {"cut.png", Bytes(good.begin(), good.end() - 20), UnknownImageFormat},
  };
  for (const auto& c : cases) {
    const std::wstring file = Write(c.file, c.bytes);
    Bitmap image(file.c_str());
    // Even the cut file constructs with Ok, since only its header has been read so far.
    ASSERT_EQ(image.GetLastStatus(), Ok) << c.file;
    EXPECT_EQ(image.GetWidth(), 5u) << c.file;
    EXPECT_EQ(image.GetHeight(), 3u) << c.file;
    platform::HBITMAP handle = nullptr;
    EXPECT_EQ(image.GetHBITMAP(0xFF000000, &handle), c.pixels) << c.file;
    // A handle is produced exactly when decoding succeeds.
    EXPECT_EQ(handle != nullptr, c.pixels == Ok) << c.file;
    vcl::TBitmap bitmap;
    bitmap.SetHandle(handle);  // frees it
  }
}

}  // namespace
