/*
 * Implements the text painter. PaintText either draws plainly, blends a text layer, or replaces
 * the rectangle with one. A layer comes from NewTextLayer and RenderTextLayer: the text is drawn
 * white on black into a mask, and the mask's coverage becomes premultiplied colour and alpha per
 * pixel. The bitmap operations then blend that layer at full strength or copy it. MeasureText lays
 * the text out without drawing.
 */
#include "app/gs/text_painter.h"

#include <algorithm>
#include <climits>

#include "app/gs/arithmetic.h"
#include "platform/gdi32/gdi_text.h"

namespace gs::text {
namespace {

// A null text draws as the empty string; the length -1 tells DrawText the text ends at its
// terminator.
int DrawTextOf(platform::HDC dc, const char* text, Rect* rect, unsigned format) {
  return platform::DrawTextA(dc, text ? text : "", -1, rect, format);
}
int DrawTextOf(platform::HDC dc, const wchar_t* text, Rect* rect, unsigned format) {
  return platform::DrawTextW(dc, text ? text : L"", -1, rect, format);
}

// Transparent background mode stops DrawText from filling behind each glyph. DrawText may write to
// its rectangle (with DT_CALCRECT in format it does), so it gets a copy and the caller's rect
// stays as it was.
template <class Char>
int PlainTextOf(vcl::TCanvas& canvas, const Char* text, const Rect& rect, unsigned format) {
  const platform::HDC dc = canvas.Handle();
  platform::SetBkMode(dc, platform::TRANSPARENT);
  Rect copy = rect;
  return DrawTextOf(dc, text, &copy, format);
}

}  // namespace

int PlainText(vcl::TCanvas& canvas, const char* text, const Rect& rect, unsigned format) {
  return PlainTextOf(canvas, text, rect, format);
}

int PlainText(vcl::TCanvas& canvas, const wchar_t* text, const Rect& rect, unsigned format) {
  return PlainTextOf(canvas, text, rect, format);
}

// Only rect's size counts, not its place; the copied font makes the layer lay out the text as the
// source canvas would.
std::unique_ptr<vcl::TBitmap> NewTextLayer(vcl::TCanvas& canvas, const Rect& rect) {
  auto layer = std::make_unique<vcl::TBitmap>();
  layer->SetPixelFormat(vcl::pf32bit);
  layer->SetWidth(WidthOf(rect));
  layer->SetHeight(HeightOf(rect));
  layer->Canvas().Font().Assign(canvas.Font());
  return layer;
}

// The target's rect is first filled with the font colour, which the loop then scales by coverage.
// The mask has rect's size and its own origin, so mask row 0 matches target row rect.top.
template <class Char>
void RenderTextLayer(vcl::TBitmap& bitmap, const Char* text, const Rect& rect, unsigned format) {
  const std::unique_ptr<vcl::TBitmap> mask = NewTextLayer(bitmap.Canvas(), rect);
  vcl::TCanvas& canvas = bitmap.Canvas();
  canvas.Brush().SetColor(canvas.Font().Color());
  canvas.FillRect(rect);

  vcl::TCanvas& mask_canvas = mask->Canvas();
  // White text on black gives each mask pixel its glyph coverage, 0 outside the text and 255 where
  // fully covered.
  mask_canvas.Font().SetColor(vcl::clWhite);
  mask_canvas.Brush().SetColor(vcl::clBlack);
  mask_canvas.FillRect({0, 0, mask->Width(), mask->Height()});
  PlainText(mask_canvas, text, {0, 0, mask->Width(), mask->Height()}, format);

  // The layer needs an alpha byte per pixel; the rows of other bitmaps are left alone.
  if (bitmap.PixelFormat() != vcl::pf32bit) {
    return;
  }
  // Only the part of rect inside the bitmap has rows to write.
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, bitmap.Width());
  const int bottom = std::min(rect.bottom, bitmap.Height());
  for (int y = top; y < bottom; ++y) {
    // The offset left - rect.left is taken in long long so it cannot overflow int; it is never
    // negative, as left is at least rect.left.
    const std::uint8_t* m = mask->ScanLine(y - rect.top) +
                            static_cast<std::size_t>(static_cast<long long>(left) - rect.left) * 4;
    std::uint8_t* p = bitmap.ScanLine(y) + static_cast<std::size_t>(left) * 4;
    for (int x = left; x < right; ++x, m += 4, p += 4) {
      // Coverage is read from the mask's first byte; alpha becomes v and each colour channel is
      // scaled by v/255. Example: channel 200, v 128: 200 * 128 = 25600, and DivideBy255 gives
      // 100.
      const unsigned v = m[0];
      p[3] = static_cast<std::uint8_t>(v);
      p[0] = static_cast<std::uint8_t>(DivideBy255(p[0] * v));
      p[1] = static_cast<std::uint8_t>(DivideBy255(p[1] * v));
      p[2] = static_cast<std::uint8_t>(DivideBy255(p[2] * v));
    }
  }
}

template <class Char>
void BlendTextOnBitmap(vcl::TBitmap& bitmap, const Char* text, const Rect& rect, unsigned format) {
  // The layer is rendered in its own coordinates, then blended over rect at full constant alpha.
  const std::unique_ptr<vcl::TBitmap> layer = NewTextLayer(bitmap.Canvas(), rect);
  RenderTextLayer(*layer, text, {0, 0, layer->Width(), layer->Height()}, format);
  BlendBitmap(bitmap, rect, *layer, {0, 0}, 255);
}

template <class Char>
void BlendTextOnCanvas(vcl::TCanvas& canvas, const Char* text, const Rect& rect, unsigned format) {
  const std::unique_ptr<vcl::TBitmap> layer = NewTextLayer(canvas, rect);
  RenderTextLayer(*layer, text, {0, 0, layer->Width(), layer->Height()}, format);
  BlendBitmapOnCanvas(canvas, rect, *layer, {0, 0}, 255);
}

template <class Char>
void PutTextOnCanvas(vcl::TCanvas& canvas, const Char* text, const Rect& rect, unsigned format) {
  const std::unique_ptr<vcl::TBitmap> layer = NewTextLayer(canvas, rect);
  RenderTextLayer(*layer, text, {0, 0, layer->Width(), layer->Height()}, format);
  PutBitmapOnCanvas(canvas, rect, *layer, {0, 0});
}

// The templates are defined only here, so both character types are instantiated for callers that
// use the header's declarations.
template void RenderTextLayer(vcl::TBitmap&, const char*, const Rect&, unsigned);
template void RenderTextLayer(vcl::TBitmap&, const wchar_t*, const Rect&, unsigned);
template void BlendTextOnBitmap(vcl::TBitmap&, const char*, const Rect&, unsigned);
template void BlendTextOnBitmap(vcl::TBitmap&, const wchar_t*, const Rect&, unsigned);
template void BlendTextOnCanvas(vcl::TCanvas&, const char*, const Rect&, unsigned);
template void BlendTextOnCanvas(vcl::TCanvas&, const wchar_t*, const Rect&, unsigned);
template void PutTextOnCanvas(vcl::TCanvas&, const char*, const Rect&, unsigned);
template void PutTextOnCanvas(vcl::TCanvas&, const wchar_t*, const Rect&, unsigned);

}  // namespace gs::text

namespace {

template <class Char>
void PaintOnCanvas(vcl::TCanvas& canvas, const Char* text, const gs::Rect& rect, unsigned format,
                   int as_layer, std::uint32_t blend) {
  // as_layer wins over blend, and only blend's low byte is tested, so a blend of 0x100 counts as
  // clear and draws plain text.
  if (as_layer != 0) {
    gs::text::PutTextOnCanvas(canvas, text, rect, format);
  } else if ((blend & 0xFF) != 0) {
    gs::text::BlendTextOnCanvas(canvas, text, rect, format);
  } else {
    gs::text::PlainText(canvas, text, rect, format);
  }
}

template <class Char>
void PaintOnBitmap(vcl::TBitmap& bitmap, const Char* text, const gs::Rect& rect, unsigned format,
                   int as_layer, std::uint32_t blend) {
  if (as_layer != 0) {
    // Here the layer is rendered straight into the target, so rect's pixels are replaced by the
    // text colour and coverage.
    gs::text::RenderTextLayer(bitmap, text, rect, format);
  } else if ((blend & 0xFF) != 0) {
    gs::text::BlendTextOnBitmap(bitmap, text, rect, format);
  } else {
    gs::text::PlainText(bitmap.Canvas(), text, rect, format);
  }
}

template <class Char>
int Measure(vcl::TCanvas& canvas, const Char* text, gs::Rect& rect, unsigned format) {
  // DT_CALCRECT makes DrawText write the text's extent into rect without drawing; the return value
  // is the text height.
  return gs::text::DrawTextOf(canvas.Handle(), text, &rect, format | platform::DT_CALCRECT);
}

}  // namespace

void TTextPainter::PaintText(vcl::TCanvas& canvas, const char* text, const gs::Rect& rect,
                             unsigned format, int as_layer, std::uint32_t blend) {
  PaintOnCanvas(canvas, text, rect, format, as_layer, blend);
}

void TTextPainter::PaintText(vcl::TCanvas& canvas, const wchar_t* text, const gs::Rect& rect,
                             unsigned format, int as_layer, std::uint32_t blend) {
  PaintOnCanvas(canvas, text, rect, format, as_layer, blend);
}

void TTextPainter::PaintText(vcl::TBitmap& bitmap, const char* text, const gs::Rect& rect,
                             unsigned format, int as_layer, std::uint32_t blend) {
  PaintOnBitmap(bitmap, text, rect, format, as_layer, blend);
}

void TTextPainter::PaintText(vcl::TBitmap& bitmap, const wchar_t* text, const gs::Rect& rect,
                             unsigned format, int as_layer, std::uint32_t blend) {
  PaintOnBitmap(bitmap, text, rect, format, as_layer, blend);
}

int TTextPainter::MeasureText(vcl::TCanvas& canvas, const char* text, gs::Rect& rect,
                              unsigned format) {
  return Measure(canvas, text, rect, format);
}

int TTextPainter::MeasureText(vcl::TCanvas& canvas, const wchar_t* text, gs::Rect& rect,
                              unsigned format) {
  return Measure(canvas, text, rect, format);
}

void TTextPainter::FinishText() {}

TTextPainter::~TTextPainter() = default;

// A function-local static is initialised once, even with several threads. The painter is never
// deleted, so it stays usable while other statics are destroyed.
TTextPainter& GetTextPainter() {
  static TTextPainter* const painter = new TTextPainter();  // kept until the process ends
  return *painter;
}
