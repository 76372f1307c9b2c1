// UpdateLayeredWindow: the constant alpha and the modes are applied here in software, then the
// image goes to the window system (a Wayland overlay, X11, or the record of a headless window).
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/gdi32/linux/gdi_objects.h"
#include "platform/user32/core/layered_update.h"
#include "platform/user32/core/window_attachments.h"
#include "platform/user32/layered_window.h"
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

// to[i] = from[i] * scale / 255, rounded: with v = x * scale + 128, (v * 257) >> 16 is the
// exact rounded quotient for 8-bit values. In vector registers (32 bytes at a time with AVX2,
// 16 with SSE2), so that a fade frame costs little more than a copy.
void ScaleTail(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned v = from[i] * scale + 128;
    to[i] = static_cast<std::uint8_t>((v * 257) >> 16);
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void ScaleBytesAvx2(const std::uint8_t* from, std::uint8_t* to,
                                            std::size_t count, unsigned scale) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i s = _mm256_set1_epi16(static_cast<short>(scale));
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i m257 = _mm256_set1_epi16(257);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), s), half);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), s), half);
    lo = _mm256_mulhi_epu16(lo, m257);
    hi = _mm256_mulhi_epu16(hi, m257);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_packus_epi16(lo, hi));
  }
  ScaleTail(from + i, to + i, count - i, scale);
}

void ScaleBytesSse2(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_set1_epi16(static_cast<short>(scale));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i m257 = _mm_set1_epi16(257);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), s), half);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), s), half);
    lo = _mm_mulhi_epu16(lo, m257);
    hi = _mm_mulhi_epu16(hi, m257);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(lo, hi));
  }
  ScaleTail(from + i, to + i, count - i, scale);
}
#endif

void ScaleBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    ScaleBytesAvx2(from, to, count, scale);
  } else {
    ScaleBytesSse2(from, to, count, scale);
  }
#else
  ScaleTail(from, to, count, scale);
#endif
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
    // The frames of a fade: every byte of the premultiplied image times s/255.
    for (int row = 0; row < u.height; ++row) {
      const std::uint8_t* from = source.Row(u.y + row) + static_cast<std::size_t>(u.x) * 4;
      std::uint8_t* to = rows + static_cast<std::size_t>(row) * stride;
      const std::size_t bytes = static_cast<std::size_t>(u.width) * 4;
      if (u.constant_alpha == 255) {
        std::memcpy(to, from, bytes);
      } else {
        ScaleBytes(from, to, bytes, u.constant_alpha);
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
