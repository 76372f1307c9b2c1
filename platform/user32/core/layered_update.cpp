/*
 * Separates UpdateLayeredWindow's checks, source placement and move from the pixels. A headless
 * window keeps its image as an attachment: LayeredContentToWrite hands out a buffer,
 * KeepLayeredContent stores it with its alpha, SetLayeredContentAlpha changes only the alpha, and
 * LayeredWindowContent multiplies that alpha in when read.
 */
#include "platform/user32/core/layered_update.h"

#include "platform/user32/core/window_attachments.h"
#include "platform/user32/window.h"

namespace platform {
namespace {

constexpr const char* kContentKey = "layered-window-content";

struct HeldImage {
  std::shared_ptr<LayeredContent> image;  // before the alpha
  BYTE alpha = 255;
};

// Null when nothing is attached under the key; the cast relies on KeepLayeredContent and
// SetLayeredContentAlpha storing a HeldImage there.
std::shared_ptr<HeldImage> Held(HWND window) {
  return std::static_pointer_cast<HeldImage>(winsys::GetWindowAttachment(window, kContentKey));
}

}  // namespace

std::optional<LayeredContent> LayeredWindowContent(HWND window) {
  const auto held = Held(window);
  if (!held || !held->image) {
    return std::nullopt;
  }
  LayeredContent shown = *held->image;
  if (held->alpha != 255) {
    // x * alpha / 255, exactly rounded, as the window systems apply it.
    for (std::uint8_t& byte : shown.pixels) {
      // Adding 128, multiplying by 257 and shifting by 16 divides by 255 with rounding: byte 255
      // at alpha 128 gives 32768, times 257 is 8421376, shifted right 16 is 128.
      const unsigned v = byte * static_cast<unsigned>(held->alpha) + 128;
      byte = static_cast<std::uint8_t>((v * 257) >> 16);
    }
  }
  return shown;
}

namespace winsys {

std::optional<LayeredTarget> CheckLayeredUpdate(HWND window, const SIZE* size,
                                                const BLENDFUNCTION* blend, DWORD flags) {
  if (!IsWindow(window) || (flags & ~(ULW_COLORKEY | ULW_ALPHA | ULW_OPAQUE)) != 0 ||
      ((flags & ULW_ALPHA) && !blend)) {
    return std::nullopt;
  }
  if (!(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_LAYERED)) {
    return std::nullopt;
  }
  LayeredTarget target;
  GetWindowRect(window, &target.window);
  // A null size keeps the window's current size: a rectangle from (10, 20) to (110, 70) gives 100
  // x 50.
  target.size = size ? *size
                     : SIZE{target.window.right - target.window.left,
                            target.window.bottom - target.window.top};
  if (target.size.cx <= 0 || target.size.cy <= 0) {
    return std::nullopt;
  }
  return target;
}

std::optional<LayeredSource> PlaceLayeredSource(const POINT* source_point, POINT origin,
                                                SIZE source_size, SIZE target, COLORREF key,
                                                const BLENDFUNCTION* blend, DWORD flags) {
  const POINT from = source_point ? *source_point : POINT{0, 0};
  // Summed in 64 bits so that large coordinates cannot overflow int before the bounds check.
  const long long x = static_cast<long long>(from.x) + origin.x;
  const long long y = static_cast<long long>(from.y) + origin.y;
  // Point (5, 0), origin (10, 10) and target 100 x 50 in a 120 x 60 bitmap give 15 and 10; 15 +
  // 100 and 10 + 50 both fit.
  if (x < 0 || y < 0 || x + target.cx > source_size.cx || y + target.cy > source_size.cy) {
    return std::nullopt;
  }
  LayeredSource source;
  source.x = static_cast<int>(x);
  source.y = static_cast<int>(y);
  source.width = target.cx;
  source.height = target.cy;
  source.key = key & 0x00FFFFFF;
  // ULW_ALPHA wins over ULW_COLORKEY when both are set; neither means opaque.
  source.mode = (flags & ULW_ALPHA)      ? ULW_ALPHA
                : (flags & ULW_COLORKEY) ? ULW_COLORKEY
                                         : ULW_OPAQUE;
  if (blend) {
    source.constant_alpha = blend->SourceConstantAlpha;
    source.per_pixel_alpha = (blend->AlphaFormat & AC_SRC_ALPHA) != 0;
  }
  return source;
}

void MoveLayeredWindow(HWND window, const LayeredTarget& target, const POINT* destination,
                       const SIZE* size) {
  UINT position_flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!destination) {
    position_flags |= SWP_NOMOVE;
  }
  if (!size) {
    position_flags |= SWP_NOSIZE;
  }
  const POINT to = destination ? *destination : POINT{target.window.left, target.window.top};
  // The size is always passed; SWP_NOSIZE makes it ignored when size is null, and SWP_NOZORDER
  // makes the null insert-after handle ignored.
  SetWindowPos(window, HWND{}, to.x, to.y, target.size.cx, target.size.cy, position_flags);
}

std::shared_ptr<LayeredContent> LayeredContentToWrite(HWND window, int width, int height) {
  const auto held = Held(window);
  auto content = held ? held->image : nullptr;
  // A held image of the same size is handed out itself, old pixels still in it; a new one starts
  // zero-filled.
  if (!content || content->width != width || content->height != height) {
    content = std::make_shared<LayeredContent>();
    content->width = width;
    content->height = height;
    content->pixels.resize(static_cast<std::size_t>(width) * height * 4);
  }
  return content;
}

bool KeepLayeredContent(HWND window, std::shared_ptr<LayeredContent> content, BYTE alpha) {
  auto held = std::make_shared<HeldImage>();
  held->image = std::move(content);
  held->alpha = alpha;
  return SetWindowAttachment(window, kContentKey, std::move(held));
}

bool SetLayeredContentAlpha(HWND window, BYTE alpha, const SIZE* size) {
  const auto held = Held(window);
  if (!held || !held->image ||
      (size && (size->cx != held->image->width || size->cy != held->image->height))) {
    return false;
  }
  // The copy shares the image and carries the new alpha; it replaces the attachment, so a record
  // taken earlier from Held keeps its old alpha.
  auto changed = std::make_shared<HeldImage>(*held);
  changed->alpha = alpha;
  return SetWindowAttachment(window, kContentKey, std::move(changed));
}

}  // namespace winsys
}  // namespace platform
