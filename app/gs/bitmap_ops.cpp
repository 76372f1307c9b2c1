/*
 * Clips, copies and blends pixel rectangles between bitmaps and canvases. ClipBlendRect is the
 * shared first step: it trims a rectangle to the target bitmap and to the source pixels available
 * from an origin, moving that origin along. BlendBitmap hands the result to one AlphaBlend call,
 * BlendBitmapSoft to a per-pixel loop, and BlendBitmapOnCanvas routes a canvas through a temporary
 * 32-bit bitmap.
 */
#include "app/gs/bitmap_ops.h"

#include <algorithm>
#include <climits>

#include "app/gs/arithmetic.h"

namespace gs {
void PremultiplyBitmap(vcl::TBitmap& bitmap) {
  if (bitmap.PixelFormat() != vcl::pf32bit) {
    return;
  }
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
      // Blue 200 with alpha 128 gives 25600, which DivideBy255 turns into 100; the alpha byte
      // itself is not changed.
      const unsigned a = p[3];
      p[0] = static_cast<std::uint8_t>(DivideBy255(p[0] * a));
      p[1] = static_cast<std::uint8_t>(DivideBy255(p[1] * a));
      p[2] = static_cast<std::uint8_t>(DivideBy255(p[2] * a));
    }
  }
}

Rect ClipBlendRect(const vcl::TBitmap& target, const Rect& rect, const vcl::TBitmap& source,
                   Point& origin) {
  long long left = rect.left;
  long long top = rect.top;
  long long right = rect.right;
  long long bottom = rect.bottom;
  long long sx = origin.x;
  long long sy = origin.y;
  // Each edge is pulled first to the target's 0, then to the source's 0, and the paired coordinate
  // moves by the same amount. With rect {-10, 5, 50, 40}, origin {0, 0}, a 30 by 30 source and a
  // 100 by 100 target, the result is {0, 5, 20, 35} with origin {10, 0}.
  if (left < 0) {
    sx -= left;
    left = 0;
  }
  if (sx < 0) {
    left -= sx;
    sx = 0;
  }
  if (top < 0) {
    sy -= top;
    top = 0;
  }
  if (sy < 0) {
    top -= sy;
    sy = 0;
  }
  // Clamped at zero, so an origin past the source's edge makes right equal left, an empty
  // rectangle.
  const long long available_width = std::max<long long>(source.Width() - sx, 0);
  const long long available_height = std::max<long long>(source.Height() - sy, 0);
  right = std::min<long long>(right, target.Width());
  bottom = std::min<long long>(bottom, target.Height());
  right = std::min(right, left + available_width);
  bottom = std::min(bottom, top + available_height);
  origin = {Saturate(sx), Saturate(sy)};
  return {Saturate(left), Saturate(top), Saturate(right), Saturate(bottom)};
}

void AlphaBlendRect(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                    std::uint8_t alpha) {
  // Per-pixel alpha is requested only for a 32-bit source; other formats blend with the constant
  // alpha alone.
  const platform::BLENDFUNCTION blend{
      platform::AC_SRC_OVER, 0, alpha,
      source.PixelFormat() == vcl::pf32bit ? platform::AC_SRC_ALPHA : platform::BYTE{0}};
  const int width = WidthOf(rect);
  const int height = HeightOf(rect);
  platform::AlphaBlend(target.Canvas().Handle(), rect.left, rect.top, width, height,
                       source.Canvas().Handle(), origin.x, origin.y, width, height, blend);
}

void BlendBitmap(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                 std::uint8_t alpha) {
  const Rect clipped = ClipBlendRect(target, rect, source, origin);
  AlphaBlendRect(target, clipped, source, origin, alpha);
}

void SoftBlend24(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                 std::uint8_t alpha) {
  if (target.PixelFormat() != vcl::pf24bit) {
    target.SetPixelFormat(vcl::pf24bit);
  }
  if (source.PixelFormat() != vcl::pf32bit) {
    return;  // four bytes per source pixel are read below
  }
  // A rectangle that is already clipped stays as it is; any other is kept inside both bitmaps.
  const Rect r = ClipBlendRect(target, rect, source, origin);
  // Both factors are scaled to 0..1. With alpha 255, source alpha 128, source 200 and target 100,
  // k is about 0.502 and the channel becomes 150.
  const double ca = alpha * (1.0 / 255);
  for (int i = 0; i < r.bottom - r.top; ++i) {
    const std::uint8_t* s = source.ScanLine(origin.y + i) + static_cast<std::size_t>(origin.x) * 4;
    std::uint8_t* t = target.ScanLine(r.top + i) + static_cast<std::size_t>(r.left) * 3;
    for (int j = 0; j < r.right - r.left; ++j, s += 4, t += 3) {
      const double k = ca * (s[3] * (1.0 / 255));
      const double m = 1 - k;
      for (int c = 0; c < 3; ++c) {
        t[c] = static_cast<std::uint8_t>(static_cast<int>(s[c] * k + t[c] * m));
      }
    }
  }
}

void BlendBitmapSoft(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                     std::uint8_t alpha) {
  const Rect clipped = ClipBlendRect(target, rect, source, origin);
  SoftBlend24(target, clipped, source, origin, alpha);
}

void GrabCanvasRect(vcl::TCanvas& canvas, vcl::TBitmap& bitmap, const Rect& rect) {
  const int width = WidthOf(rect);
  const int height = HeightOf(rect);
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  vcl::TCanvas& into = bitmap.Canvas();
  into.SetCopyMode(vcl::cmSrcCopy);
  into.CopyRect({0, 0, width, height}, canvas, rect);
}

void PutBitmapOnCanvas(vcl::TCanvas& canvas, const Rect& rect, vcl::TBitmap& bitmap, Point origin) {
  canvas.SetCopyMode(vcl::cmSrcCopy);
  // The source rectangle has rect's own size, so the copy is pixel for pixel, without stretching.
  const Rect from{origin.x, origin.y, Saturate(static_cast<long long>(origin.x) + WidthOf(rect)),
                  Saturate(static_cast<long long>(origin.y) + HeightOf(rect))};
  canvas.CopyRect(rect, bitmap.Canvas(), from);
}

void BlendBitmapOnCanvas(vcl::TCanvas& canvas, const Rect& rect, vcl::TBitmap& bitmap, Point origin,
                         std::uint8_t alpha) {
  vcl::TBitmap scratch;
  scratch.SetPixelFormat(vcl::pf32bit);
  GrabCanvasRect(canvas, scratch, rect);
  // This rectangle is in the scratch bitmap's own coordinates, from (0, 0), while origin still
  // points into bitmap.
  BlendBitmap(scratch, {0, 0, WidthOf(rect), HeightOf(rect)}, bitmap, origin, alpha);
  PutBitmapOnCanvas(canvas, rect, scratch, {0, 0});
}

vcl::TBitmap& BlankFrame(std::unique_ptr<vcl::TBitmap>& frame, int width, int height) {
  // The old bitmap is reused only in the screen's format and at exactly the requested positive
  // size; any other case, including a zero or negative size, makes a new one.
  if (frame && frame->PixelFormat() == vcl::pfDevice && frame->Width() == width &&
      frame->Height() == height && width > 0 && height > 0) {
    // Through the canvas, so that the drawing layer knows the bitmap is blank again and the
    // first blend onto it is a plain copy, as onto a new one.
    frame->Canvas().Brush().SetColor(vcl::clBlack);
    frame->Canvas().FillRect({0, 0, width, height});
    return *frame;
  }
  frame = std::make_unique<vcl::TBitmap>();
  frame->Canvas().Brush().SetColor(vcl::clBlack);
  frame->SetWidth(width);
  frame->SetHeight(height);
  return *frame;
}

}  // namespace gs
