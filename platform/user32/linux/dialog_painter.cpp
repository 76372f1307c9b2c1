/*
 * Draws a dialog into a 32-bit top-down bitmap held in a memory DC. Create makes the DC and the
 * dialog font and gives nothing when either fails; the constructor selects the font once, and
 * BaseUnits, LineHeight and Measure all measure with it. Paint has Resize supply a bitmap of the
 * layout's size, fills the face and the white band, then draws each control in layout order. Text
 * and buttons go through GDI, while icons are written as anti-aliased pixels straight into the
 * bitmap's bits. ButtonLook names controls by their index in the layout.
 */
#include "platform/user32/linux/dialog_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi32/gdi_text.h"

namespace platform {
namespace {

// The colours of a Windows 10 dialog, as 0xRRGGBB.
constexpr unsigned kFace = 0xF0F0F0;
constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kText = 0x000000;
constexpr unsigned kButtonFace = 0xE1E1E1;
constexpr unsigned kButtonBorder = 0xADADAD;
constexpr unsigned kAccent = 0x0078D7;
constexpr unsigned kHoverFace = 0xE5F1FB;
constexpr unsigned kPressedFace = 0xCCE4F7;
constexpr unsigned kPressedBorder = 0x005499;

COLORREF Colour(unsigned rgb) {
  // The 0xRRGGBB constants become COLORREF here; Blend and PaintIcon keep working on the 0xRRGGBB
  // form.
  return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

// The share of a pixel's 4 x 4 sample points that lie inside a shape.
template <class Shape>
double Coverage(int px, int py, Shape inside) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel on each axis, so the result
      // moves in steps of 1/16; for example, a vertical edge through the pixel's middle gives
      // 8/16.
      hits += inside(px + (sx + 0.5) / 4.0, py + (sy + 0.5) / 4.0) ? 1 : 0;
    }
  }
  return hits / 16.0;
}

double SegmentDistance(double x, double y, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  // t is the nearest point's position along the segment, clamped so that points beyond an end
  // measure to that end.
  const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

unsigned Blend(unsigned under, unsigned over, double alpha) {
  unsigned out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = static_cast<double>((under >> shift) & 0xFF);
    const double b = static_cast<double>((over >> shift) & 0xFF);
    // Example: blue 240 under blue 177 at 0.5 gives 240 + (177 - 240) * 0.5 = 208.5, which lround
    // takes to 209.
    out |= static_cast<unsigned>(std::lround(a + (b - a) * alpha)) << shift;
  }
  return out;
}

LOGFONTW LogFontOf(const DialogFont& font) {
  LOGFONTW logfont{};
  // A negative height asks GDI for that character height in pixels; a point size of zero or less
  // falls back to the default.
  logfont.lfHeight = -PointsToPixels(font.point_size > 0 ? font.point_size : kDefaultUiPointSize);
  logfont.lfWeight = font.weight;
  logfont.lfItalic = font.italic ? 1 : 0;
  const std::wstring_view face = font.face.empty() ? kDefaultUiFace : font.face;
  // At most LF_FACESIZE - 1 characters are copied, so the zero-initialised array keeps its
  // terminator and longer names are cut.
  std::copy_n(face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), logfont.lfFaceName);
  return logfont;
}

}  // namespace

DialogLayout LayoutFromTemplate(const DialogTemplate& dialog, const DialogBaseUnits& units) {
  DialogLayout layout;
  const PixelRect size = DialogUnitsToPixels(units, 0, 0, dialog.cx, dialog.cy);
  layout.width = std::max(1, size.cx);
  layout.height = std::max(1, size.cy);
  for (const DialogControl& control : dialog.controls) {
    layout.controls.push_back(
        {control.kind, control.id,
         DialogUnitsToPixels(units, control.x, control.y, control.cx, control.cy), control.text,
         control.icon});
  }
  return layout;
}

std::unique_ptr<DialogPainter> DialogPainter::Create(const DialogFont& font) {
  UniqueDc dc(CreateCompatibleDC(nullptr));
  const LOGFONTW logfont = LogFontOf(font);
  UniqueFont handle(CreateFontIndirectW(&logfont));
  // Both handles are created before the check, so when only one succeeds its owner frees it on
  // return.
  if (!dc || !handle) {
    return nullptr;
  }
  return std::unique_ptr<DialogPainter>(new DialogPainter(std::move(dc), std::move(handle)));
}

DialogPainter::DialogPainter(UniqueDc dc, UniqueFont font)
    : dc_(std::move(dc)), font_(std::move(font)) {
  SelectObject(dc_.get(), font_.get());
  SetBkMode(dc_.get(), TRANSPARENT);
  SetTextColor(dc_.get(), Colour(kText));
}

bool DialogPainter::HasFace() const {
  return !FontFamilyOf(font_.get()).empty();
}

DialogBaseUnits DialogPainter::BaseUnits() {
  const std::string alphabet = kDialogUnitAlphabet;
  // Each byte of the alphabet becomes one wide character; its measured width and the font's line
  // height give the base units.
  const std::wstring wide(alphabet.begin(), alphabet.end());
  SIZE size{};
  GetTextExtentPoint32W(dc_.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
  return BaseUnitsFromFont(size.cx, LineHeight());
}

int DialogPainter::LineHeight() {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc_.get(), &metrics);
  return metrics.tmHeight;
}

SIZE DialogPainter::Measure(std::wstring_view text, int width, UINT format) {
  RECT rect{0, 0, width, 0};
  const std::wstring copy(text);
  // DT_CALCRECT makes DrawTextW set rect's extent for the text without drawing, using width as the
  // wrapping width.
  DrawTextW(dc_.get(), copy.c_str(), static_cast<int>(copy.size()), &rect, format | DT_CALCRECT);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

bool DialogPainter::Resize(int width, int height) {
  if (bitmap_ && width == width_ && height == height_) {
    return true;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes rows run from the top, the order PaintIcon's row * Stride() addressing
  // follows.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) {
    return false;
  }
  if (bitmap_) {
    SelectObject(dc_.get(), previous_bitmap_);  // the old bitmap can go only when deselected
  }
  // previous_bitmap_ always ends as the DC's first bitmap: restoring it returns the old bitmap,
  // and selecting the new one returns the first again. The old UniqueBitmap is released only by
  // the move below, after it has left the DC.
  previous_bitmap_ = SelectObject(dc_.get(), bitmap.get());
  bitmap_ = std::move(bitmap);
  bits_ = bits;
  width_ = width;
  height_ = height;
  return true;
}

void DialogPainter::Fill(int x, int y, int cx, int cy, COLORREF colour) {
  const UniqueBrush brush(CreateSolidBrush(colour));
  // Negative extents count as zero, which gives an empty rectangle; a brush is made and freed on
  // every call.
  const RECT rect{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  FillRect(dc_.get(), &rect, brush.get());
}

void DialogPainter::Frame(int x, int y, int cx, int cy, COLORREF colour) {
  if (cx <= 0 || cy <= 0) {
    return;
  }
  Fill(x, y, cx, 1, colour);
  Fill(x, y + cy - 1, cx, 1, colour);
  Fill(x, y, 1, cy, colour);
  Fill(x + cx - 1, y, 1, cy, colour);
}

// A rectangle of alternate pixels, as Windows draws the focus (DrawFocusRect).
void DialogPainter::DottedFrame(int x, int y, int cx, int cy, COLORREF colour) {
  // Example: cx 5 marks columns x, x + 2 and x + 4 on the top and bottom rows.
  for (int i = 0; i < cx; i += 2) {
    Fill(x + i, y, 1, 1, colour);
    Fill(x + i, y + cy - 1, 1, 1, colour);
  }
  for (int i = 0; i < cy; i += 2) {
    Fill(x, y + i, 1, 1, colour);
    Fill(x + cx - 1, y + i, 1, 1, colour);
  }
}

bool DialogPainter::Paint(const DialogLayout& layout, const ButtonLook& look) {
  if (!Resize(std::max(1, layout.width), std::max(1, layout.height))) {
    return false;
  }
  Fill(0, 0, width_, height_, Colour(kFace));
  if (layout.band_top >= 0) {
    Fill(0, 0, width_, layout.band_top, Colour(kWhite));
  }
  for (std::size_t i = 0; i < layout.controls.size(); ++i) {
    const LaidOutControl& control = layout.controls[i];
    switch (control.kind) {
      case DialogControlKind::StaticText:
        PaintText(control, layout.text_format);
        break;
      case DialogControlKind::PushButton:
      case DialogControlKind::DefaultPushButton:
        PaintButton(control, static_cast<int>(i), look);
        break;
      case DialogControlKind::Icon:
        // An icon whose top lies inside the white band blends its edges into white, and otherwise
        // into the face colour.
        PaintIcon(
            control,
            Colour(layout.band_top >= 0 && control.rect.y < layout.band_top ? kWhite : kFace));
        break;
    }
  }
  return true;
}

void DialogPainter::PaintText(const LaidOutControl& control, UINT format) {
  const PixelRect& r = control.rect;
  RECT rect{r.x, r.y, r.x + r.cx, r.y + r.cy};
  // A static control hides its access key's underline until the keyboard is used.
  const UINT prefix = (format & DT_NOPREFIX) ? 0 : DT_HIDEPREFIX;
  DrawTextW(dc_.get(), control.text.c_str(), static_cast<int>(control.text.size()), &rect,
            format | prefix);
}

void DialogPainter::PaintButton(const LaidOutControl& control, int index, const ButtonLook& look) {
  const PixelRect& r = control.rect;
  const bool pressed = look.pressed == index;
  const bool hovered = look.hover == index;
  // The focused push button acts as the default one; without one, the default button shows.
  const bool is_default =
      look.focus >= 0 ? look.focus == index : control.kind == DialogControlKind::DefaultPushButton;
  // Pressed wins over hover, and hover over default; a default button changes only its border.
  unsigned face = kButtonFace, border = kButtonBorder;
  if (pressed) {
    face = kPressedFace, border = kPressedBorder;
  } else if (hovered) {
    face = kHoverFace, border = kAccent;
  } else if (is_default) {
    border = kAccent;
  }
  Fill(r.x, r.y, r.cx, r.cy, Colour(face));
  Frame(r.x, r.y, r.cx, r.cy, Colour(border));
  // A default button gets a second border one pixel inside the first, which pressing drops.
  // Example: a 75 by 23 button at (10, 10) has frames at (10, 10) 75 by 23 and at (11, 11) 73 by
  // 21. Its caption goes in (12, 12) to (83, 31), and its focus dots at (13, 13) 69 by 17.
  if (is_default && !pressed) {
    Frame(r.x + 1, r.y + 1, r.cx - 2, r.cy - 2, Colour(border));
  }
  RECT inside{r.x + 2, r.y + 2, r.x + r.cx - 2, r.y + r.cy - 2};
  DrawTextW(dc_.get(), control.text.c_str(), static_cast<int>(control.text.size()), &inside,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX);
  // The focused button always takes the default border, but its dots show only while focus cues
  // are on.
  if (look.focus_cues && look.focus == index) {
    DottedFrame(r.x + 3, r.y + 3, r.cx - 6, r.cy - 6, Colour(kText));
  }
}

void DialogPainter::PaintIcon(const LaidOutControl& control, COLORREF background_colour) {
  constexpr int kSize = 32;
  const unsigned background = (GetRValue(background_colour) << 16) |
                              (GetGValue(background_colour) << 8) | GetBValue(background_colour);
  const bool triangle = control.icon == DialogIcon::Warning;
  const unsigned shape_rgb = control.icon == DialogIcon::Error     ? 0xE81123
                             : control.icon == DialogIcon::Warning ? 0xFFC83D
                                                                   : 0x0063B1;
  const unsigned mark_rgb = triangle ? 0x000000 : 0xFFFFFF;
  auto in_shape = [&](double x, double y) {
    if (triangle) {
      // Apex at (16, 2), base from (1, 30) to (31, 30).
      return y <= 30 && std::abs(x - 16) <= (y - 2) * 15.0 / 28.0;
    }
    // Every icon but the warning is a circle of radius 15 centred in the 32-pixel square.
    return std::hypot(x - 16, y - 16) <= 15;
  };
  // The mark: a cross, an exclamation mark, a lower-case i or a question mark, drawn with
  // strokes so that no font is needed.
  auto in_mark = [&](double x, double y) {
    switch (control.icon) {
      case DialogIcon::Error:
        return SegmentDistance(x, y, 10, 10, 22, 22) <= 1.8 ||
               SegmentDistance(x, y, 22, 10, 10, 22) <= 1.8;
      case DialogIcon::Warning:
        return SegmentDistance(x, y, 16, 11, 16, 20) <= 1.9 || std::hypot(x - 16, y - 25) <= 2.0;
      case DialogIcon::Information:
        return SegmentDistance(x, y, 16, 14, 16, 24) <= 1.9 || std::hypot(x - 16, y - 9) <= 2.1;
      case DialogIcon::Question: {
        const double ring = std::hypot(x - 16, y - 12.5);
        // The hook is a ring of radius 5 around (16, 12.5), 1.8 thick each way, with its
        // lower-left quarter cut away.
        const bool arc = std::abs(ring - 5) <= 1.8 && !(x < 16 && y > 12.5);
        return arc || SegmentDistance(x, y, 16, 17.5, 16, 20) <= 1.8 ||
               std::hypot(x - 16, y - 25) <= 2.0;
      }
      case DialogIcon::NoIcon:
        break;
    }
    // NoIcon marks nothing, so its circle is drawn bare.
    return false;
  };
  auto* pixels = static_cast<std::uint8_t*>(bits_);
  for (int y = 0; y < kSize; ++y) {
    const int row = control.rect.y + y;
    for (int x = 0; x < kSize; ++x) {
      const int column = control.rect.x + x;
      // Pixels outside the bitmap are skipped, so an icon near an edge is clipped instead of being
      // written past the bits.
      if (row < 0 || row >= height_ || column < 0 || column >= width_) {
        continue;
      }
      // The shape's coverage blends it over the background, and then the mark's coverage blends
      // over that, so the edges of both are anti-aliased.
      unsigned rgb = Blend(background, shape_rgb, Coverage(x, y, in_shape));
      rgb = Blend(rgb, mark_rgb, Coverage(x, y, in_mark));
      std::uint8_t* p = pixels + static_cast<std::size_t>(row) * Stride() + column * 4;
      // Bytes go in blue, green, red order, as in a 32-bit BI_RGB DIB, with the fourth byte zero;
      // they are written to the DIB's memory directly, not through the DC.
      p[0] = static_cast<std::uint8_t>(rgb);
      p[1] = static_cast<std::uint8_t>(rgb >> 8);
      p[2] = static_cast<std::uint8_t>(rgb >> 16);
      p[3] = 0;
    }
  }
}

}  // namespace platform
