// Filling, copying and alpha blending between drawing contexts.
#include <algorithm>
#include <cstring>

#include "platform/gdi32/linux/gdi_objects.h"

namespace platform {
namespace {

using gdi::PixelLayout;
using gdi::Region;

// Calls visit once for each rectangle that makes up the region, so an empty region calls it not at
// all.
template <class Visit>
void ForEachBox(const Region& region, Visit&& visit) {
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(region.get(), &count);
  for (int i = 0; i < count; ++i) {
    visit(boxes[i]);
  }
}

// The box is in device coordinates inside the bitmap, and value is already packed for the bitmap's
// layout by PackColor. pixman_fill takes the stride in 32-bit words; the division by 4 is exact
// because RowStride always rounds rows to 4 bytes. When pixman_fill declines, or the layout is
// 24-bit, the row loop below writes the pixels itself.
void FillBox(GdiBitmap& bitmap, const pixman_box32_t& box, std::uint32_t value) {
  const int width = box.x2 - box.x1;
  const int bpp = gdi::BitsPerPixel(bitmap.layout);
  if ((bpp == 32 || bpp == 16) && pixman_fill(reinterpret_cast<std::uint32_t*>(bitmap.bits.get()),
                                              static_cast<int>(bitmap.stride / 4), bpp, box.x1,
                                              box.y1, width, box.y2 - box.y1, value)) {
    return;
  }
  for (int y = box.y1; y < box.y2; ++y) {
    std::uint8_t* row = bitmap.Row(y);
    switch (bitmap.layout) {
      case PixelLayout::kBgra32:
        std::fill_n(reinterpret_cast<std::uint32_t*>(row) + box.x1, width, value);
        break;
      case PixelLayout::kBgr24:
        // The packed word is 0x00RRGGBB, so the low byte goes first as blue; for instance
        // 0x00112233 gives bytes 33, 22, 11.
        for (std::uint8_t* p = row + box.x1 * 3; p < row + box.x2 * 3; p += 3) {
          p[0] = static_cast<std::uint8_t>(value);
          p[1] = static_cast<std::uint8_t>(value >> 8);
          p[2] = static_cast<std::uint8_t>(value >> 16);
        }
        break;
      case PixelLayout::kRgb555:
      case PixelLayout::kRgb565:
        std::fill_n(reinterpret_cast<std::uint16_t*>(row) + box.x1, width,
                    static_cast<std::uint16_t>(value));
        break;
      // A bitmap without a layout has nothing to fill, so the whole box is left at its first row.
      case PixelLayout::kNone:
        return;
    }
  }
}

// The part of a destination rectangle (logical) that a copy from source may write: inside the
// destination's drawable region and where the source bitmap has pixels. delta is the offset
// from destination device coordinates to source device coordinates.
Region CopyRegion(const GdiDc& destination, const RECT& logical, const GdiBitmap& source,
                  POINT delta) {
  // The third rectangle is the source bitmap expressed in destination device coordinates:
  // destination x reads source x+delta.x, so with delta.x 10 and a source 100 wide only x from -10
  // to 90 has a source pixel. The sums are done in 64 bits and clamped.
  Region region = gdi::DrawableRegion(destination);
  region.Intersect(gdi::ToDevice(destination, logical));
  region.Intersect({gdi::Clamp32(-static_cast<long long>(delta.x)),
                    gdi::Clamp32(-static_cast<long long>(delta.y)),
                    gdi::Clamp32(static_cast<long long>(source.width) - delta.x),
                    gdi::Clamp32(static_cast<long long>(source.height) - delta.y)});
  return region;
}

// Destination pixel (x, y) of the box takes source pixel (x+delta.x, y+delta.y). The
// single-memmove path needs equal layouts, no horizontal shift and both strides equal to the box's
// row bytes, which means the box spans whole rows and its rows are contiguous in both bitmaps.
// memmove rather than memcpy, since both may be the same bitmap.
void CopyBox(GdiBitmap& destination, const GdiBitmap& source, const pixman_box32_t& box,
             POINT delta) {
  const int width = box.x2 - box.x1;
  const bool same_layout = destination.layout == source.layout;
  const std::size_t dst_bpp = static_cast<std::size_t>(gdi::BitsPerPixel(destination.layout) / 8);
  const std::size_t src_bpp = static_cast<std::size_t>(gdi::BitsPerPixel(source.layout) / 8);
  // Whole rows of two bitmaps without padding lie end to end: one copy for all of them.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * dst_bpp;
  if (same_layout && delta.x == 0 && destination.stride == row_bytes &&
      source.stride == row_bytes) {
    std::memmove(destination.Row(box.y1), source.Row(box.y1 + delta.y),
                 row_bytes * static_cast<std::size_t>(box.y2 - box.y1));
    return;
  }
  // Within one bitmap, rows are copied away from the overlap.
  const bool upward = &destination == &source && delta.y < 0;
  for (int i = 0; i < box.y2 - box.y1; ++i) {
    const int y = upward ? box.y2 - 1 - i : box.y1 + i;
    std::uint8_t* to = destination.Row(y) + static_cast<std::size_t>(box.x1) * dst_bpp;
    const std::uint8_t* from =
        source.Row(y + delta.y) + static_cast<std::size_t>(box.x1 + delta.x) * src_bpp;
    if (same_layout) {
      std::memmove(to, from, static_cast<std::size_t>(width) * dst_bpp);
      continue;
    }
    // Different layouts cannot be the same bitmap, so each pixel is converted through Bgra; a
    // source without alpha yields alpha 0 in a 32-bit destination.
    for (int x = 0; x < width; ++x) {
      gdi::WritePixel(to + static_cast<std::size_t>(x) * dst_bpp, destination.layout,
                      gdi::ReadPixel(from + static_cast<std::size_t>(x) * src_bpp, source.layout));
    }
  }
}

// True for a memory context with any bitmap selected, the stock one included; window contexts
// never have a surface here, so fills and blits on them draw nothing.
bool HasSurface(HDC dc) {
  return dc && !dc->window_dc && dc->bitmap;
}

// The offset is computed in 64 bits and then clamped. Example: x 5 with origin 0 and sx 20 with
// source origin 3 gives dx = 23 - 5 = 18.
POINT SourceDelta(const GdiDc& destination, int x, int y, const GdiDc& source, int sx, int sy) {
  const long long dx = static_cast<long long>(sx) + source.state.origin.x -
                       (static_cast<long long>(x) + destination.state.origin.x);
  const long long dy = static_cast<long long>(sy) + source.state.origin.y -
                       (static_cast<long long>(y) + destination.state.origin.y);
  return {gdi::Clamp32(dx), gdi::Clamp32(dy)};
}

// The 8-bit alpha is widened to pixman's 16 bits by multiplying by 0x101, so 255 becomes 0xFFFF
// and 128 becomes 0x8080; only the alpha of this image matters to its users.
gdi::PixmanImage SolidAlpha(BYTE alpha) {
  const pixman_color_t color{0, 0, 0, static_cast<std::uint16_t>(alpha * 0x101)};
  return gdi::PixmanImage(pixman_image_create_solid_fill(&color));
}

}  // namespace

// Fails only on a null argument; a context without a surface reports success without drawing. The
// rectangle is logical and is limited to the bitmap and the clip region.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc || !rect || !brush) {
    return 0;
  }
  if (!HasSurface(dc)) {
    return 1;
  }
  Region region = gdi::DrawableRegion(*dc);
  region.Intersect(gdi::ToDevice(*dc, *rect));
  const std::uint32_t value = gdi::PackColor(brush->color, dc->bitmap->layout);
  if (value == 0 && dc->bitmap->known_clear) {
    return 1;  // zero onto zero
  }
  // Zero over the whole bitmap leaves it as a new one, and the next blend onto it is a copy,
  // unless its owner holds its pixel pointer and may write through it before that blend.
  const pixman_box32_t* extents = pixman_region32_extents(region.get());
  // The region is already cut to the bitmap, so one box reaching all four edges means the whole
  // bitmap; for a 100x50 bitmap that box is {0,0,100,50}.
  const bool whole = pixman_region32_n_rects(region.get()) == 1 && extents->x1 <= 0 &&
                     extents->y1 <= 0 && extents->x2 >= dc->bitmap->width &&
                     extents->y2 >= dc->bitmap->height;
  ForEachBox(region, [&](const pixman_box32_t& box) { FillBox(*dc->bitmap, box, value); });
  // Computed after the fill: any non-zero or partial fill, or a bitmap whose pixels are handed
  // out, drops the flag.
  dc->bitmap->known_clear = value == 0 && whole && !dc->bitmap->pixels_shared;
  return 1;
}

// Only SRCCOPY is done, at equal sizes. The copy is clipped to the destination's drawable region
// and to the source bitmap. It still returns TRUE when nothing overlaps.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
            int source_y, DWORD rop) {
  if (rop != SRCCOPY || width < 0 || height < 0 || !HasSurface(destination) ||
      !HasSurface(source)) {
    return FALSE;
  }
  const POINT delta = SourceDelta(*destination, x, y, *source, source_x, source_y);
  // The right and bottom edges are summed in 64 bits and clamped, so an x near INT_MAX cannot
  // overflow.
  const RECT logical{x, y, gdi::Clamp32(static_cast<long long>(x) + width),
                     gdi::Clamp32(static_cast<long long>(y) + height)};
  const Region region = CopyRegion(*destination, logical, *source->bitmap, delta);
  // Any written box drops known_clear, even when the copied pixels happen to be zero.
  if (!region.empty()) {
    destination->bitmap->known_clear = false;
  }
  ForEachBox(region, [&](const pixman_box32_t& box) {
    CopyBox(*destination->bitmap, *source->bitmap, box, delta);
  });
  return TRUE;
}

// There is no scaling: only equal sizes succeed, and they are a plain BitBlt.
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                int source_y, int source_width, int source_height, DWORD rop) {
  if (width != source_width || height != source_height) {
    return FALSE;
  }
  return BitBlt(destination, x, y, width, height, source, source_x, source_y, rop);
}

// Unlike BitBlt, the source rectangle is not clipped: it must lie wholly inside the source bitmap.
// A zero size or zero constant alpha succeeds without touching anything.
BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                int source_y, int source_width, int source_height, BLENDFUNCTION blend) {
  if (!HasSurface(destination) || !HasSurface(source) || blend.BlendOp != AC_SRC_OVER ||
      blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0) {
    return FALSE;
  }
  if (width != source_width || height != source_height || width < 0 || height < 0) {
    return FALSE;
  }
  GdiBitmap& src = *source->bitmap;
  const bool source_alpha = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  // Per-pixel alpha is read only from 32-bit sources.
  if (source_alpha && src.layout != PixelLayout::kBgra32) {
    return FALSE;
  }
  // The source rectangle must lie inside the source bitmap.
  const long long sx = static_cast<long long>(source_x) + source->state.origin.x;
  const long long sy = static_cast<long long>(source_y) + source->state.origin.y;
  if (sx < 0 || sy < 0 || sx + width > src.width || sy + height > src.height) {
    return FALSE;
  }
  if (width == 0 || height == 0 || blend.SourceConstantAlpha == 0) {
    return TRUE;
  }
  const POINT delta = SourceDelta(*destination, x, y, *source, source_x, source_y);
  const RECT logical{x, y, gdi::Clamp32(static_cast<long long>(x) + width),
                     gdi::Clamp32(static_cast<long long>(y) + height)};
  Region region = gdi::DrawableRegion(*destination);
  region.Intersect(gdi::ToDevice(*destination, logical));
  if (region.empty()) {
    return TRUE;
  }

  // Blending a bitmap onto itself reads from a copy of the source rectangle.
  std::unique_ptr<GdiBitmap> copy;
  GdiBitmap* from = &src;
  POINT from_delta = delta;
  // The source rectangle is copied to a new bitmap at (0,0), so from_delta subtracts (sx, sy).
  // Example: delta.x 30 and sx 40 make destination x read copy x-10.
  if (&src == destination->bitmap) {
    copy.reset(gdi::NewBitmap(width, height, src.layout, true));
    if (!copy) {
      return FALSE;
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * (gdi::BitsPerPixel(src.layout) / 8);
    for (int row = 0; row < height; ++row) {
      std::memcpy(copy->Row(row),
                  src.Row(static_cast<int>(sy) + row) +
                      static_cast<std::size_t>(sx) * (gdi::BitsPerPixel(src.layout) / 8),
                  bytes);
    }
    from = copy.get();
    from_delta = {gdi::Clamp32(delta.x - sx), gdi::Clamp32(delta.y - sy)};
  }

  gdi::PixmanImage target = gdi::WrapBitmap(*destination->bitmap);
  gdi::PixmanImage image = gdi::WrapBitmap(*from);
  // The clip region limits the composite over the extents box below to the pixels of a possibly
  // non-rectangular region.
  if (!target || !image || !pixman_image_set_clip_region32(target.get(), region.get())) {
    return FALSE;
  }
  const pixman_box32_t box = *pixman_region32_extents(region.get());
  const int w = box.x2 - box.x1;
  const int h = box.y2 - box.y1;
  const int fx = box.x1 + from_delta.x;
  const int fy = box.y1 + from_delta.y;
  gdi::PixmanImage mask;
  // With constant alpha 255 the mask stays null, which pixman treats as opaque.
  if (blend.SourceConstantAlpha != 255) {
    mask = SolidAlpha(blend.SourceConstantAlpha);
  }
  // Onto a bitmap that is still all zero every blend below is the source times the mask.
  const bool clear = destination->bitmap->known_clear;
  destination->bitmap->known_clear = false;
  // The 24- and 16-bit pixman formats have no alpha channel, so their pixels count as alpha 1.
  if (source_alpha || from->layout != PixelLayout::kBgra32) {
    // Premultiplied "over" with a constant mask; a source without alpha counts as opaque.
    pixman_image_composite32(clear ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, image.get(), mask.get(),
                             target.get(), fx, fy, 0, 0, box.x1, box.y1, w, h);
    return TRUE;
  }
  // A 32-bit source without announced alpha: every channel, alpha included, is mixed with the
  // constant alpha alone. D = D*(1 - s) first, then D += S*s.
  gdi::PixmanImage fade = SolidAlpha(blend.SourceConstantAlpha);
  pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, fade.get(), nullptr, target.get(), 0, 0, 0, 0,
                           box.x1, box.y1, w, h);
  pixman_image_composite32(PIXMAN_OP_ADD, image.get(), mask.get(), target.get(), fx, fy, 0, 0,
                           box.x1, box.y1, w, h);
  return TRUE;
}

}  // namespace platform
