#pragma once
// A drawing surface with a font, a brush and a copy mode over a drawing context.
#include "platform/gdi32/gdi_handles.h"
#include "vcl/graphics.h"

namespace vcl {

class TCanvas {
 public:
  TCanvas() = default;
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  TBrush& Brush() { return brush_; }
  const TBrush& Brush() const { return brush_; }
  TCopyMode CopyMode() const { return copy_mode_; }
  void SetCopyMode(TCopyMode mode) { copy_mode_ = mode; }

  // The drawing context, with the canvas's font selected and its colour as the text colour.
  // The context and its origin and clip region live as long as the canvas.
  platform::HDC Handle();
  // Draws on a context owned elsewhere (null: none).
  void SetHandle(platform::HDC dc);

  // Fills a rectangle with the brush colour.
  void FillRect(const TRect& rect);
  // Copies source_rect of another canvas onto rect with the copy mode; the rectangles must
  // have one size.
  void CopyRect(const TRect& rect, TCanvas& source, const TRect& source_rect);

 protected:
  // Makes the context when Handle is first asked for; a canvas over nothing has none.
  virtual platform::HDC CreateHandle() { return nullptr; }
  // Brings the context up to date before Handle hands it out.
  virtual void Prepare(platform::HDC) {}
  // Raised after the canvas drew.
  virtual void Changed() {}

 private:
  void SelectFont(platform::HDC dc);

  TFont font_;
  TBrush brush_;
  TCopyMode copy_mode_ = cmSrcCopy;
  platform::HDC handle_ = nullptr;
  platform::UniqueFont font_handle_;
  std::uint64_t font_version_ = 0;
  platform::HDC font_dc_ = nullptr;  // the context the font handle was selected into
};

}  // namespace vcl
