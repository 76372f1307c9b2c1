/*
 * Builds the exact bytes the overlay should show for a level, for tests that compare screen
 * captures against it. GDI+ is started once per process, the level's slot names the picture file
 * in the Resource folder beside the binary, the name is painted in white at size 13 into the strip
 * below y 218, and the bitmap is flattened row by row into one vector.
 */
#include "tests/app/shown_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Common.h"
#include "app/gs/text_painter.h"
#include "platform/gdi32/gdi_text.h"
#include "platform/gdiplus/gdiplus.h"
#include "shared/level_slots.h"

namespace skyramp::testing {

std::vector<std::uint8_t> ShownPicture(int level, const char* name) {
  // The static lambda runs GDI+ startup only on the first call; later calls just check the stored
  // result.
  static const bool started = [] {
    std::uintptr_t token = 0;
    const platform::Gdiplus::GdiplusStartupInput input;
    return platform::Gdiplus::GdiplusStartup(&token, &input, nullptr) == platform::Gdiplus::Ok;
  }();
  EXPECT_TRUE(started);
  vcl::TBitmap picture;
  const LevelSlot* slot = FindLevelSlot(level);
  EXPECT_NE(slot, nullptr) << "level " << level << " has no picture";
  // An unknown level records a failure and gives an empty vector.
  if (!slot) {
    return {};
  }
  const std::filesystem::path file =
      std::filesystem::path(SKYRAMP_BIN_DIR) / "Resource" / slot->picture_file;
  LoadPicture(file.wstring(), picture);
  picture.Canvas().Font().SetColor(vcl::clWhite);
  picture.Canvas().Font().SetSize(13);
  GetTextPainter().PaintText(picture, name, gs::Rect{0, 218, kPictureSide, kPictureSide},
                             platform::DT_CENTER | platform::DT_VCENTER | platform::DT_WORDBREAK, 0,
                             1);
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < picture.Height(); ++y) {
    // Each row contributes Width() times 4 bytes, so rows join with no padding: 268 pixels give
    // 1072 bytes per row.
    rows.insert(rows.end(), picture.ScanLine(y), picture.ScanLine(y) + picture.Width() * 4);
  }
  return rows;
}

}  // namespace skyramp::testing
