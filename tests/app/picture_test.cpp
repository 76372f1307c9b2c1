// The level pictures: their folder beside the program and the loading of one picture.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Common.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/fixed_process_info.h"
#include "platform/testing/recording_message_box.h"
#include "platform/testing/temp_prefix.h"
#include "tests/support/pixels.h"
#include "tests/support/png_maker.h"

namespace {

using overlay_test::Get;
using overlay_test::MakePng;
using overlay_test::Px;

TEST(PictureFolder, IsTheProgramsFolderWithResource) {
  const platform::testing::FixedExecutablePath program(L"C:\\Tools\\skyramp.exe");
  EXPECT_EQ(PictureFolder(), L"C:\\Tools\\Resource\\");
}

// The lengths fall on either side of 128 and 256, and some go far beyond them.
TEST(PictureFolder, ReadsProgramPathsOfAnyLength) {
  for (const std::size_t length : {126u, 127u, 128u, 129u, 255u, 256u, 300u, 1000u}) {
    std::wstring folder = L"Z:\\opt\\";
    // The padding is length - 15: 7 characters for "Z:\opt\", 1 for the closing backslash and 7
    // for "skyramp"; a length of 126 gets 111 'd's.
    folder.append(length - folder.size() - 8, L'd');
    folder += L"\\";
    const std::wstring program = folder + L"skyramp";
    ASSERT_EQ(program.size(), length);
    const platform::testing::FixedExecutablePath fixed(program);
    EXPECT_EQ(PictureFolder(), folder + L"Resource\\") << "path of " << length << " characters";
  }
}

class LoadPictureTest : public ::testing::Test {
 protected:
  // Each test starts GDI+ and shuts it down again in TearDown with the same token.
  void SetUp() override {
    const platform::Gdiplus::GdiplusStartupInput input;
    platform::Gdiplus::GdiplusStartup(&token_, &input, nullptr);
  }
  void TearDown() override { platform::Gdiplus::GdiplusShutdown(token_); }

  // Writes the bytes under the temporary prefix and returns the file's path in Windows form.
  std::wstring Write(const char* name, const overlay_test::Bytes& bytes) {
    const auto file = prefix_.path() / name;
    overlay_test::WriteBytes(file, bytes);
    return platform::ToWindowsPath(file);
  }

  platform::testing::TempPrefix prefix_;
  platform::testing::RecordingMessageBox boxes_;
  std::uintptr_t token_ = 0;
};

// The PNG is 2 x 1, 8-bit, colour type 6 (RGBA), and each row starts with a filter byte of 0. The
// white pixel with alpha 128 premultiplies to 128 in every channel, while the alpha-0 pixel
// becomes all zero.
TEST_F(LoadPictureTest, GivesPremultipliedPixels) {
  // A fully transparent white pixel and a half-transparent white one.
  const std::wstring file =
      Write("pic01.png", MakePng({2, 1, 8, 6, {0, 255, 255, 255, 0, 255, 255, 255, 128}}));
  vcl::TBitmap picture;
  LoadPicture(file, picture);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(picture.PixelFormat(), vcl::pf32bit);
  EXPECT_EQ(picture.Width(), 2);
  EXPECT_EQ(picture.Height(), 1);
  EXPECT_EQ(Get(picture, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(Get(picture, 1, 0), (Px{128, 128, 128, 128}));
}

TEST_F(LoadPictureTest, AMissingSecondPictureIsReportedOnceAndTheOthersLoad) {
  const overlay_test::Bytes png = MakePng({1, 1, 8, 6, {0, 1, 2, 3, 255}});
  const std::wstring first = Write("pic01.png", png);
  const std::wstring third = Write("pic03.png", png);
  const std::wstring second = platform::ToWindowsPath(prefix_.path() / "pic02.png");
  vcl::TBitmap pictures[3];
  LoadPicture(first, pictures[0]);
  LoadPicture(second, pictures[1]);
  LoadPicture(third, pictures[2]);
  // The box has no owner, the failing path in its text and the caption LoadImage.
  const platform::testing::ShownMessageBox expected{
      platform::kNoWindow, L"Can not load image " + second, L"LoadImage", platform::MB_OK};
  EXPECT_EQ(boxes_.shown(), std::vector{expected});
  EXPECT_EQ(pictures[0].Width(), 1);
  EXPECT_TRUE(pictures[1].Empty());
  // Px lists the channels in blue, green, red, alpha order, so the source RGB 1, 2, 3 reads back
  // as 3, 2, 1.
  EXPECT_EQ(Get(pictures[2], 0, 0), (Px{3, 2, 1, 255}));
}

// One file holds only a GIF signature; the other is an 8 x 8 RGBA PNG (33 bytes per row including
// the filter byte) cut to half its size.
TEST_F(LoadPictureTest, UndecodableFilesAreReportedToo) {
  const std::wstring text = Write("pic01.png", {'G', 'I', 'F', '8', '9', 'a'});
  overlay_test::Bytes truncated = MakePng({8, 8, 8, 6, std::vector<std::uint8_t>(8 * 33)});
  truncated.resize(truncated.size() / 2);
  const std::wstring cut = Write("pic02.png", truncated);
  vcl::TBitmap a;
  vcl::TBitmap b;
  LoadPicture(text, a);
  LoadPicture(cut, b);
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text, L"Can not load image " + cut);
  EXPECT_TRUE(a.Empty());
  EXPECT_TRUE(b.Empty());
}

}  // namespace
