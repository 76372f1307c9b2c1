#pragma once
// The layered-window update: a window whose whole appearance is one 32-bit image with
// per-pixel alpha and a whole-window opacity.
//
// UpdateLayeredWindow(window, screen_dc, destination, size, source_dc, source_point, key,
// blend, flags) moves the window to destination and gives it size (either may be null to keep
// it), then shows the rectangle of source_dc's bitmap at source_point of that size as the
// window's content. The window must carry WS_EX_LAYERED. With s = blend->SourceConstantAlpha:
//   ULW_ALPHA     every pixel becomes C*s/255 and alpha A*s/255, the image being premultiplied
//                 (AC_SRC_ALPHA; without it, and for images without alpha, A counts as 255).
//                 Whatever composes the window over the screen then shows, per channel,
//                 C*s/255 + D*(1 - A*s/(255*255)) over what lies beneath.
//   ULW_COLORKEY  pixels of colour key are fully transparent, all others opaque.
//   ULW_OPAQUE    the image as it is, opaque.
// The scaling is done here, in software, so the content does not depend on a compositor.
//
// Without a source (source_dc null, source_point null), ULW_ALPHA with a blend shows the
// window's last image again at blend->SourceConstantAlpha, as Windows does: the way to fade a
// layered window without painting or sending its image again. FALSE when the window has no
// image yet, or size is given and differs from the image's. Other flags without a source only
// move or resize the window.
//
// On X11 the window is a 32-bit ARGB window; where the server offers RENDER the image goes to
// it once and the alpha is applied there, otherwise here (x11_window_image.h). In the headless
// window system the pushed content is kept for tests (LayeredWindowContent). Programs find the
// function by name in "user32.dll" (GetModuleHandleW + GetProcAddress), so it is a C export of the
// platform library.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/api.h"
#include "platform/gdi32/gdi.h"

namespace platform {

inline constexpr DWORD ULW_COLORKEY = 0x00000001;
inline constexpr DWORD ULW_ALPHA = 0x00000002;
inline constexpr DWORD ULW_OPAQUE = 0x00000004;

using UpdateLayeredWindowFunction = BOOL(PLATFORM_WINAPI*)(HWND window, HDC screen_dc,
                                                           POINT* destination, SIZE* size,
                                                           HDC source_dc, POINT* source_point,
                                                           COLORREF key, BLENDFUNCTION* blend,
                                                           DWORD flags);

// What the last update of a headless window pushed: premultiplied blue, green, red, alpha
// rows from the top, after the constant alpha. Nullopt for a window never updated, and for
// windows of the X11 window system (read their pixels from the server instead).
struct LayeredContent {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};
PLATFORM_API std::optional<LayeredContent> LayeredWindowContent(HWND window);

// Whether the window system keeps a layered window's image for an update without a source, so
// that the alpha alone can change (see above). On Linux it does for every window system. On
// Windows the system's own UpdateLayeredWindow does too, but Wine, where the Windows build is
// tested and where many run it, shows no change; so there only the headless windows say so,
// and the system's windows are given their image with every update.
PLATFORM_API bool LayeredAlphaUpdatesKeepImage(HWND window);

}  // namespace platform

#if !defined(_WIN32)  // Windows has its own, in user32.dll
SKYRAMP_EXPORT platform::BOOL UpdateLayeredWindow(
    platform::HWND window, platform::HDC screen_dc, platform::POINT* destination,
    platform::SIZE* size, platform::HDC source_dc, platform::POINT* source_point,
    platform::COLORREF key, platform::BLENDFUNCTION* blend, platform::DWORD flags);
#endif

namespace platform {

// The layered-window update for every window of the platform, to call directly (tests, and
// the fakes of tests that pass an update on). On Linux it is the function above, the one that
// "user32.dll" offers. On Windows it keeps the content of headless windows itself, as the
// Linux one does, and hands the system's windows to user32's UpdateLayeredWindow.
#if defined(_WIN32)
PLATFORM_API BOOL PLATFORM_WINAPI UpdateLayeredWindow(HWND window, HDC screen_dc,
                                                      POINT* destination, SIZE* size, HDC source_dc,
                                                      POINT* source_point, COLORREF key,
                                                      BLENDFUNCTION* blend, DWORD flags);
#else
using ::UpdateLayeredWindow;
#endif

}  // namespace platform
