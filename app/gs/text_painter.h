#pragma once
// Anti-aliased text with correct alpha on 32-bit bitmaps. The platform's text drawing knows
// nothing of alpha, so the text is rendered white on black into a mask, the mask's coverage v
// becomes a text layer (the text colour times v/255, alpha v), and the layer is blended over
// the target with premultiplied "over".
//
// PaintText chooses by its two mode arguments:
//   asLayer != 0              the rectangle is replaced by the text layer
//   asLayer == 0, blend set   the text layer is blended over the rectangle
//   asLayer == 0, blend clear the platform's text drawing, straight onto the target
// Only the low byte of blend counts. The caller's rectangle is never changed by PaintText;
// MeasureText writes the text's extent into it.
#include <cstdint>
#include <memory>

#include "app/gs/bitmap_ops.h"

class TTextPainter {
 public:
  virtual void PaintText(vcl::TCanvas& canvas, const char* text, const gs::Rect& rect,
                         unsigned format, int as_layer, std::uint32_t blend);
  virtual void PaintText(vcl::TCanvas& canvas, const wchar_t* text, const gs::Rect& rect,
                         unsigned format, int as_layer, std::uint32_t blend);
  virtual void PaintText(vcl::TBitmap& bitmap, const char* text, const gs::Rect& rect,
                         unsigned format, int as_layer, std::uint32_t blend);
  virtual void PaintText(vcl::TBitmap& bitmap, const wchar_t* text, const gs::Rect& rect,
                         unsigned format, int as_layer, std::uint32_t blend);
  // Lays the text out in rect without drawing and sets rect's right and bottom to its extent;
  // returns the text height.
  virtual int MeasureText(vcl::TCanvas& canvas, const char* text, gs::Rect& rect, unsigned format);
  virtual int MeasureText(vcl::TCanvas& canvas, const wchar_t* text, gs::Rect& rect,
                          unsigned format);
  // Ends a batch of text; nothing is pending between calls.
  virtual void FinishText();
  virtual ~TTextPainter();
};

// The one text painter of the process, made on first use and never destroyed.
TTextPainter& GetTextPainter();

// The steps of the text painter, for the narrow (system code page) and the wide text.
namespace gs::text {

int PlainText(vcl::TCanvas& canvas, const char* text, const Rect& rect, unsigned format);
int PlainText(vcl::TCanvas& canvas, const wchar_t* text, const Rect& rect, unsigned format);

// A new 32-bit bitmap of rect's size whose canvas font is a copy of canvas's.
std::unique_ptr<vcl::TBitmap> NewTextLayer(vcl::TCanvas& canvas, const Rect& rect);

template <class Char>
void RenderTextLayer(vcl::TBitmap& bitmap, const Char* text, const Rect& rect, unsigned format);
template <class Char>
void BlendTextOnBitmap(vcl::TBitmap& bitmap, const Char* text, const Rect& rect, unsigned format);
template <class Char>
void BlendTextOnCanvas(vcl::TCanvas& canvas, const Char* text, const Rect& rect, unsigned format);
template <class Char>
void PutTextOnCanvas(vcl::TCanvas& canvas, const Char* text, const Rect& rect, unsigned format);

}  // namespace gs::text
