// UpdateLayeredWindow: the constant alpha and the modes are applied here in software, then the
// image goes to the window system (a Wayland overlay, X11, or the record of a headless window).
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/gdi32/linux/gdi_objects.h"
#include "platform/user32/core/layered_update.h"
#include "platform/user32/core/window_attachments.h"
#include "platform/user32/layered_window.h"
#include "platform/user32/linux/alpha_scaling.h"
#include "platform/user32/wayland/wayland_backend.h"
#include "platform/user32/window.h"
#include "platform/user32/x11/x11_window_image.h"

namespace platform {
namespace {

// The composition's source: the rectangle and mode, and the bitmap they refer to.
struct Update : winsys::LayeredSource {
  GdiBitmap* source = nullptr;
};

gdi::PixmanImage SolidAlpha(BYTE alpha) {
  const pixman_color_t color{0, 0, 0, static_cast<std::uint16_t>(alpha * 0x101)};
  return gdi::PixmanImage(pixman_image_create_solid_fill(&color));
}

// Writes the window's pixels: premultiplied, with the constant alpha applied.
void Compose(const Update& u, std::uint8_t* rows, std::size_t stride) {
  GdiBitmap& source = *u.source;
  if (u.mode == ULW_COLORKEY) {
    const std::size_t bpp = static_cast<std::size_t>(gdi::BitsPerPixel(source.layout) / 8);
    const gdi::Bgra key{GetBValue(u.key), GetGValue(u.key), GetRValue(u.key), 0};
    for (int row = 0; row < u.height; ++row) {
      const std::uint8_t* from = source.Row(u.y + row) + static_cast<std::size_t>(u.x) * bpp;
      std::uint8_t* to = rows + static_cast<std::size_t>(row) * stride;
      for (int col = 0; col < u.width; ++col, from += bpp, to += 4) {
        const gdi::Bgra c = gdi::ReadPixel(from, source.layout);
        const bool transparent = c.b == key.b && c.g == key.g && c.r == key.r;
        to[0] = transparent ? 0 : c.b;
        to[1] = transparent ? 0 : c.g;
        to[2] = transparent ? 0 : c.r;
        to[3] = transparent ? 0 : 255;
      }
    }
    return;
  }
  const bool alpha = u.mode == ULW_ALPHA;
  const bool bgra = source.layout == gdi::PixelLayout::kBgra32;
  if (alpha && bgra && u.per_pixel_alpha) {
    // The frames of a fade: every byte of the premultiplied image times s/255. Rows that lie
    // end to end on both sides (the whole width of the source, no padding) go in one run.
    const std::size_t bytes = static_cast<std::size_t>(u.width) * 4;
    const bool one_run = source.stride == bytes && stride == bytes;
    const int runs = one_run ? 1 : u.height;
    const std::size_t run_bytes = one_run ? bytes * static_cast<std::size_t>(u.height) : bytes;
    for (int run = 0; run < runs; ++run) {
      const std::uint8_t* from = source.Row(u.y + run) + static_cast<std::size_t>(u.x) * 4;
      std::uint8_t* to = rows + static_cast<std::size_t>(run) * stride;
      if (u.constant_alpha == 255) {
        std::memcpy(to, from, run_bytes);
      } else {
        winsys::ScaleBytes(from, to, run_bytes, u.constant_alpha);
      }
    }
    return;
  }
  // pixman: SRC through a constant mask is C*s/255 and A*s/255; a format without alpha reads
  // as opaque.
  const pixman_format_code_t format =
      bgra ? (alpha && u.per_pixel_alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8)
           : gdi::PixmanFormat(source.layout);
  const gdi::PixmanImage from = gdi::WrapBitmap(source, format);
  const gdi::PixmanImage to(pixman_image_create_bits_no_clear(
      PIXMAN_a8r8g8b8, u.width, u.height, reinterpret_cast<std::uint32_t*>(rows),
      static_cast<int>(stride)));
  gdi::PixmanImage mask;
  if (alpha && u.constant_alpha != 255) {
    mask = SolidAlpha(u.constant_alpha);
  }
  pixman_image_composite32(PIXMAN_OP_SRC, from.get(), mask.get(), to.get(), u.x, u.y, 0, 0, 0, 0,
                           u.width, u.height);
}

bool Push(HWND window, const Update& update) {
  const auto fill = [&](std::uint8_t* rows, std::size_t stride) { Compose(update, rows, stride); };
  if (const auto shown = wayland::ShowWindowImage(window, update.width, update.height, fill)) {
    return *shown;
  }
  if (!winsys::IsHeadlessWindow(window)) {
    return x11::ShowWindowImage(window, update.width, update.height, fill);
  }
  auto content = winsys::LayeredContentToWrite(window, update.width, update.height);
  fill(content->pixels.data(), static_cast<std::size_t>(update.width) * 4);
  return winsys::KeepLayeredContent(window, std::move(content));
}

}  // namespace

}  // namespace platform

platform::BOOL UpdateLayeredWindow(platform::HWND window, platform::HDC,
                                   platform::POINT* destination, platform::SIZE* size,
                                   platform::HDC source_dc, platform::POINT* source_point,
                                   platform::COLORREF key, platform::BLENDFUNCTION* blend,
                                   platform::DWORD flags) {
  using namespace platform;
  const auto target = winsys::CheckLayeredUpdate(window, size, blend, flags);
  if (!target) {
    return FALSE;
  }
  Update update;
  if (source_dc) {
    update.source = source_dc->window_dc ? nullptr : source_dc->bitmap;
    if (!update.source || !update.source->HasPixels()) {
      return FALSE;
    }
    const auto placed = winsys::PlaceLayeredSource(
        source_point, source_dc->state.origin, SIZE{update.source->width, update.source->height},
        target->size, key, blend, flags);
    if (!placed) {
      return FALSE;
    }
    static_cast<winsys::LayeredSource&>(update) = *placed;
  }
  winsys::MoveLayeredWindow(window, *target, destination, size);
  if (!update.source) {
    return TRUE;  // moved or resized only
  }
  return Push(window, update) ? TRUE : FALSE;
}
