// Writes one PNG that shows the level pictures, one per level slot (shared/level_slots.h), as
// the program shows them: each is loaded from the Resource folder beside the program, labelled
// with its level's name the way the program labels it (white, 13 points, rectangle
// (0, 218, 268, 268), format 0x15, blended as a text layer), and composed over a checkerboard
// so that the alpha shows.
//
//   show_level_pictures <out.png> [name1 name2 name3]
//
// Without names every picture carries the program's default name, "Ivy Bridge 4.0G".
#include <cstdio>
#include <string>
#include <vector>

#include "app/Common.h"
#include "app/gs/text_painter.h"
#include "platform/core/text.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/gdiplus/png.h"
#include "platform/kernel32/code_page.h"
#include "shared/level_slots.h"

namespace {

constexpr int kGap = 16;
constexpr int kSquare = 12;

void Checkerboard(vcl::TBitmap& board) {
  for (int y = 0; y < board.Height(); ++y) {
    std::uint8_t* row = board.ScanLine(y);
    for (int x = 0; x < board.Width(); ++x) {
      const std::uint8_t grey = ((x / kSquare + y / kSquare) % 2) ? 0x9A : 0x66;
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = grey;
      row[x * 4 + 3] = 255;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::size_t kCount = skyramp::kLevelSlots.size();
  const std::size_t arguments = static_cast<std::size_t>(argc);
  if (arguments != 2 && arguments != 2 + kCount) {
    std::string placeholders;  // "name1 name2 name3": one per level slot
    for (std::size_t i = 1; i <= kCount; ++i) {
      placeholders += (i == 1 ? "name" : " name") + std::to_string(i);
    }
    std::fprintf(stderr, "usage: %s <out.png> [%s]\n", argv[0], placeholders.c_str());
    return 2;
  }
  std::vector<std::string> names(kCount, "Ivy Bridge 4.0G");
  if (arguments == 2 + kCount) {
    // Names are given in UTF-8 and drawn, as level names are, in the system's code page.
    for (std::size_t i = 0; i < kCount; ++i) {
      names[i] = platform::WideToAnsi(platform::Utf8ToWide(argv[i + 2]));
    }
  }
  std::uintptr_t token = 0;
  const platform::Gdiplus::GdiplusStartupInput input;
  platform::Gdiplus::GdiplusStartup(&token, &input, nullptr);

  const std::wstring folder = PictureFolder();
  std::vector<std::unique_ptr<vcl::TBitmap>> pictures;
  int width = kGap;
  int height = 0;
  for (const skyramp::LevelSlot& slot : skyramp::kLevelSlots) {
    auto picture = std::make_unique<vcl::TBitmap>();
    LoadPicture(folder + skyramp::WidePictureFile(slot), *picture);
    picture->SetPixelFormat(vcl::pf32bit);
    TTextPainter& painter = GetTextPainter();
    picture->Canvas().Font().SetColor(vcl::clWhite);
    picture->Canvas().Font().SetSize(13);
    painter.PaintText(*picture, names[slot.level].c_str(), gs::Rect{0, 218, 268, 268}, 0x15, 0, 1);
    painter.FinishText();
    width += picture->Width() + kGap;
    height = std::max(height, picture->Height());
    pictures.push_back(std::move(picture));
  }

  vcl::TBitmap board;
  board.SetPixelFormat(vcl::pf32bit);
  board.SetSize(width, height + 2 * kGap);
  Checkerboard(board);
  int x = kGap;
  for (const auto& picture : pictures) {
    gs::BlendBitmap(board, {x, kGap, x + picture->Width(), kGap + picture->Height()}, *picture,
                    {0, 0}, 255);
    x += picture->Width() + kGap;
  }
  platform::Gdiplus::GdiplusShutdown(token);
  if (!platform::WritePng(argv[1], board.Width(), board.Height(), board.ScanLine(0),
                          static_cast<std::size_t>(board.ScanLine(1) - board.ScanLine(0)), true)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
