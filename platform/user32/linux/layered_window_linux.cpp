// UpdateLayeredWindow: the modes are applied here in software, and the image goes to the window
// system (a Wayland overlay, X11, or the record of a headless window) with the whole-window
// alpha, which each applies in its own way: X11 on the server where it can (RENDER), the others
// in software. Each keeps the image before the alpha, so that an update without a source (only
// ULW_ALPHA's blend, as Windows offers it to fade a layered window) shows it at a new alpha
// without the program painting or sending it again.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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

// Writes the window's image before the whole-window alpha: premultiplied, the mode applied.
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
    // The frames of a fade: the premultiplied image as it is. Rows that lie end to end on both
    // sides (the whole width of the source, no padding) go in one run.
    const std::size_t bytes = static_cast<std::size_t>(u.width) * 4;
    const bool one_run = source.stride == bytes && stride == bytes;
    const int runs = one_run ? 1 : u.height;
    const std::size_t run_bytes = one_run ? bytes * static_cast<std::size_t>(u.height) : bytes;
    for (int run = 0; run < runs; ++run) {
      const std::uint8_t* from = source.Row(u.y + run) + static_cast<std::size_t>(u.x) * 4;
      std::memcpy(rows + static_cast<std::size_t>(run) * stride, from, run_bytes);
    }
    return;
  }
  // pixman: SRC of a format without alpha reads as opaque.
  const pixman_format_code_t format =
      bgra ? (alpha && u.per_pixel_alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8)
           : gdi::PixmanFormat(source.layout);
  const gdi::PixmanImage from = gdi::WrapBitmap(source, format);
  const gdi::PixmanImage to(pixman_image_create_bits_no_clear(
      PIXMAN_a8r8g8b8, u.width, u.height, reinterpret_cast<std::uint32_t*>(rows),
      static_cast<int>(stride)));
  pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), u.x, u.y, 0, 0, 0, 0,
                           u.width, u.height);
}

// A Wayland overlay's image before the alpha, kept here for an update of the alpha alone (the
// compositor is handed the pixels as shown).
struct KeptImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};
constexpr std::string_view kKeptKey = "layered-window-kept";

// The image shown on a Wayland overlay at the alpha; fill (null: the kept image) writes it
// first into the kept one. Nullopt when the window is not a Wayland overlay.
std::optional<bool> ShowOnWayland(HWND window, int width, int height, BYTE alpha,
                                  const x11::ImageFill* fill) {
  auto kept = std::static_pointer_cast<KeptImage>(winsys::GetWindowAttachment(window, kKeptKey));
  if (!fill && (!kept || kept->width != width || kept->height != height)) {
    return std::nullopt;
  }
  bool used = false;
  const auto shown =
      wayland::ShowWindowImage(window, width, height, [&](std::uint8_t* rows, std::size_t stride) {
        const std::size_t bytes = static_cast<std::size_t>(width) * 4;
        if (fill) {
          if (!kept || kept->width != width || kept->height != height) {
            kept = std::make_shared<KeptImage>();
            kept->width = width;
            kept->height = height;
            kept->pixels.resize(bytes * static_cast<std::size_t>(height));
          }
          (*fill)(kept->pixels.data(), bytes);
          used = true;
        }
        winsys::ScaleRows(kept->pixels.data(), rows, bytes, bytes, stride, height, alpha);
      });
  if (used) {
    winsys::SetWindowAttachment(window, kKeptKey, kept);
  }
  return shown;
}

// The whole-window alpha of an update: ULW_ALPHA's constant alpha; the other modes are opaque.
BYTE WindowAlpha(const winsys::LayeredSource& source) {
  return source.mode == ULW_ALPHA ? source.constant_alpha : BYTE{255};
}

bool Push(HWND window, const Update& update) {
  const x11::ImageFill fill = [&](std::uint8_t* rows, std::size_t stride) {
    Compose(update, rows, stride);
  };
  const BYTE alpha = WindowAlpha(update);
  if (const auto shown = ShowOnWayland(window, update.width, update.height, alpha, &fill)) {
    return *shown;
  }
  if (!winsys::IsHeadlessWindow(window)) {
    return x11::ShowWindowImage(window, update.width, update.height, alpha, fill);
  }
  auto content = winsys::LayeredContentToWrite(window, update.width, update.height);
  fill(content->pixels.data(), static_cast<std::size_t>(update.width) * 4);
  return winsys::KeepLayeredContent(window, std::move(content), alpha);
}

// The update without a source: the window's last image at a new alpha. size, when given, must
// be the image's.
bool PushAlpha(HWND window, BYTE alpha, const SIZE* size) {
  if (winsys::IsHeadlessWindow(window)) {
    return winsys::SetLayeredContentAlpha(window, alpha, size);
  }
  if (const auto kept =
          std::static_pointer_cast<KeptImage>(winsys::GetWindowAttachment(window, kKeptKey))) {
    if (size && (size->cx != kept->width || size->cy != kept->height)) {
      return false;
    }
    if (const auto shown = ShowOnWayland(window, kept->width, kept->height, alpha, nullptr)) {
      return *shown;
    }
  }
  return x11::ShowWindowImageAlpha(window, alpha, size ? static_cast<int>(size->cx) : 0,
                                   size ? static_cast<int>(size->cy) : 0);
}

}  // namespace

bool LayeredAlphaUpdatesKeepImage(HWND) {
  return true;
}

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
  if (!update.source && (flags & ULW_ALPHA) && blend) {
    // Without a source the window keeps its image; ULW_ALPHA's blend gives it a new alpha. A
    // call the window cannot follow (no image, another size) changes nothing.
    if (!PushAlpha(window, blend->SourceConstantAlpha, size)) {
      return FALSE;
    }
    winsys::MoveLayeredWindow(window, *target, destination, size);
    return TRUE;
  }
  winsys::MoveLayeredWindow(window, *target, destination, size);
  if (!update.source) {
    return TRUE;  // moved or resized only
  }
  return Push(window, update) ? TRUE : FALSE;
}
