// The layered-window update on Windows. The system's windows get user32's UpdateLayeredWindow.
// Windows of the headless window system (tests) never reach the system: their update is done
// here with the rules shared with Linux (platform/user32/core/layered_update.h) and the same
// arithmetic as platform/user32/linux/layered_window_linux.cpp, and the pushed image is kept with
// the window for LayeredWindowContent.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/user32/core/layered_update.h"
#include "platform/user32/core/window_attachments.h"
#include "platform/user32/layered_window.h"
#include "platform/user32/window.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

// The source bitmap's pixels as 32-bit rows from the top, and its depth.
struct SourcePixels {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  std::vector<std::uint8_t> rows;  // blue, green, red, fourth byte
  const std::uint8_t* At(int x, int y) const {
    return rows.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

bool ReadSource(::HDC dc, SourcePixels& out) {
  ::GdiFlush();
  auto* bitmap = static_cast<::HBITMAP>(::GetCurrentObject(dc, OBJ_BITMAP));
  ::BITMAP info{};
  if (!bitmap || ::GetObjectW(bitmap, sizeof info, &info) != sizeof info || info.bmWidth <= 0 ||
      info.bmHeight <= 0) {
    return false;
  }
  out.width = info.bmWidth;
  out.height = info.bmHeight;
  out.bits_per_pixel = info.bmBitsPixel;
  out.rows.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  ::BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = out.width;
  request.bmiHeader.biHeight = -out.height;  // rows from the top
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  // GetDIBits wants the bitmap out of every drawing context: a placeholder stands in meanwhile.
  ::HBITMAP placeholder = ::CreateCompatibleBitmap(dc, 1, 1);
  ::SelectObject(dc, placeholder);
  const int lines = ::GetDIBits(dc, bitmap, 0, static_cast<::UINT>(out.height), out.rows.data(),
                                &request, DIB_RGB_COLORS);
  ::SelectObject(dc, bitmap);
  ::DeleteObject(placeholder);
  return lines == out.height;
}

void Compose(const SourcePixels& source, const winsys::LayeredSource& u, LayeredContent& content) {
  const bool source_alpha = u.mode == ULW_ALPHA && source.bits_per_pixel == 32 && u.per_pixel_alpha;
  for (int row = 0; row < u.height; ++row) {
    std::uint8_t* to = content.pixels.data() + static_cast<std::size_t>(row) * u.width * 4;
    for (int col = 0; col < u.width; ++col, to += 4) {
      const std::uint8_t* from = source.At(u.x + col, u.y + row);
      if (u.mode == ULW_COLORKEY) {
        const bool transparent = from[0] == GetBValue(u.key) && from[1] == GetGValue(u.key) &&
                                 from[2] == GetRValue(u.key);
        to[0] = transparent ? 0 : from[0];
        to[1] = transparent ? 0 : from[1];
        to[2] = transparent ? 0 : from[2];
        to[3] = transparent ? 0 : 255;
        continue;
      }
      // The image before the whole-window alpha (the record applies ULW_ALPHA's constant
      // alpha to every channel when read): an image without alpha counts as opaque.
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = source_alpha ? from[3] : 255;
    }
  }
}

BOOL UpdateHeadless(HWND window, POINT* destination, SIZE* size, HDC source_dc, POINT* source_point,
                    COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
  const auto target = winsys::CheckLayeredUpdate(window, size, blend, flags);
  if (!target) {
    return FALSE;
  }
  std::shared_ptr<LayeredContent> content;
  BYTE alpha = 255;
  if (source_dc) {
    auto* dc = win32::ToWinHandle<::HDC>(source_dc);
    SourcePixels source;
    if (!ReadSource(dc, source)) {
      return FALSE;
    }
    ::POINT origin{};
    ::GetViewportOrgEx(dc, &origin);
    const auto placed = winsys::PlaceLayeredSource(source_point, POINT{origin.x, origin.y},
                                                   SIZE{source.width, source.height}, target->size,
                                                   key, blend, flags);
    if (!placed) {
      return FALSE;
    }
    content = winsys::LayeredContentToWrite(window, placed->width, placed->height);
    Compose(source, *placed, *content);
    alpha = placed->mode == ULW_ALPHA ? placed->constant_alpha : BYTE{255};
  }
  if (!content && (flags & ULW_ALPHA) && blend) {
    // Without a source the window keeps its image; ULW_ALPHA's blend gives it a new alpha. A
    // call the window cannot follow (no image, another size) changes nothing.
    if (!winsys::SetLayeredContentAlpha(window, blend->SourceConstantAlpha, size)) {
      return FALSE;
    }
    winsys::MoveLayeredWindow(window, *target, destination, size);
    return TRUE;
  }
  winsys::MoveLayeredWindow(window, *target, destination, size);
  if (!content) {
    return TRUE;  // moved or resized only
  }
  return winsys::KeepLayeredContent(window, std::move(content), alpha) ? TRUE : FALSE;
}

}  // namespace

bool LayeredAlphaUpdatesKeepImage(HWND window) {
  return winsys::IsHeadlessWindow(window);
}

BOOL PLATFORM_WINAPI UpdateLayeredWindow(HWND window, HDC screen_dc, POINT* destination, SIZE* size,
                                         HDC source_dc, POINT* source_point, COLORREF key,
                                         BLENDFUNCTION* blend, DWORD flags) {
  if (winsys::IsHeadlessWindow(window)) {
    return UpdateHeadless(window, destination, size, source_dc, source_point, key, blend, flags);
  }
  ::POINT native_destination{};
  ::SIZE native_size{};
  ::POINT native_source{};
  ::BLENDFUNCTION native_blend{};
  if (destination) {
    native_destination = {destination->x, destination->y};
  }
  if (size) {
    native_size = {size->cx, size->cy};
  }
  if (source_point) {
    native_source = {source_point->x, source_point->y};
  }
  if (blend) {
    native_blend = {blend->BlendOp, blend->BlendFlags, blend->SourceConstantAlpha,
                    blend->AlphaFormat};
  }
  return ::UpdateLayeredWindow(win32::ToWin(window), win32::ToWinHandle<::HDC>(screen_dc),
                               destination ? &native_destination : nullptr,
                               size ? &native_size : nullptr, win32::ToWinHandle<::HDC>(source_dc),
                               source_point ? &native_source : nullptr, key,
                               blend ? &native_blend : nullptr, flags);
}

}  // namespace platform
