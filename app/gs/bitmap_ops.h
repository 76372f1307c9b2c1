#pragma once
// Clipping, copying and alpha blending of rectangles between bitmaps and canvases.
//
// Rectangles are left, top, right, bottom with right and bottom exclusive; a source origin is
// the point of the source that lands on the rectangle's top-left corner. Blends that go
// through a canvas (AlphaBlendRect, BlendBitmap, the canvas operations) honour the drawing
// origin and clip region of its context; SoftBlend24 and BlendBitmapSoft write pixel rows
// directly.
#include <cstdint>
#include <memory>

#include "vcl/bitmap.h"

namespace gs {

using Rect = platform::RECT;
using Point = platform::POINT;

// Multiplies blue, green and red of every pixel by its alpha (c*a/255, rounded down) when the
// bitmap is 32-bit; other bitmaps are left alone.
void PremultiplyBitmap(vcl::TBitmap& bitmap);

// The part of rect inside the target's size for which source pixels exist from origin on;
// moves origin along with the left and top edges. Empty (right <= left or bottom <= top) when
// nothing remains.
Rect ClipBlendRect(const vcl::TBitmap& target, const Rect& rect, const vcl::TBitmap& source,
                   Point& origin);

// One AlphaBlend of the source's rectangle at origin onto rect of the target's canvas with
// constant alpha; per-pixel alpha (premultiplied) is announced when the source is 32-bit.
void AlphaBlendRect(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                    std::uint8_t alpha);

// ClipBlendRect, then AlphaBlendRect. The caller's origin is not changed.
void BlendBitmap(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                 std::uint8_t alpha);

// Blends a 32-bit source with straight alpha onto rect of the target in software, converting
// the target to 24 bits per pixel first: k = alpha/255 * source alpha/255 in double precision,
// and every colour channel becomes source*k + target*(1 - k), truncated. A source that is not
// 32-bit is not blended; rect and origin are kept inside both bitmaps.
void SoftBlend24(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                 std::uint8_t alpha);

// ClipBlendRect, then SoftBlend24.
void BlendBitmapSoft(vcl::TBitmap& target, const Rect& rect, vcl::TBitmap& source, Point origin,
                     std::uint8_t alpha);

// Resizes bitmap to rect's size and copies the canvas's rect onto it at (0, 0).
void GrabCanvasRect(vcl::TCanvas& canvas, vcl::TBitmap& bitmap, const Rect& rect);

// Replaces rect of the canvas with the bitmap's pixels from origin on (alpha included where
// both are 32-bit).
void PutBitmapOnCanvas(vcl::TCanvas& canvas, const Rect& rect, vcl::TBitmap& bitmap, Point origin);

// Blends the bitmap over rect of the canvas: the canvas's rect is taken into a 32-bit bitmap,
// the bitmap is blended onto it, and the result is put back.
void BlendBitmapOnCanvas(vcl::TCanvas& canvas, const Rect& rect, vcl::TBitmap& bitmap, Point origin,
                         std::uint8_t alpha);

// The bitmap a frame is painted into, as a new bitmap of the size with a black brush starts
// (every pixel zero, the screen's format). The one in `frame` is cleared and used again while
// its size stays: a new bitmap of an overlay's size is fresh memory from the system, whose
// first touch costs more than painting the frame.
vcl::TBitmap& BlankFrame(std::unique_ptr<vcl::TBitmap>& frame, int width, int height);

}  // namespace gs
