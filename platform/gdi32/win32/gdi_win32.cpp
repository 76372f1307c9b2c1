// Bitmaps, drawing contexts, regions and blends on Windows: GDI itself, and AlphaBlend of
// msimg32. The platform's handles are the GDI handles.
#include "platform/gdi32/gdi.h"
#include "platform/gdi32/gdi_text.h"
#include "platform/user32/layered_window.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

using win32::ToWin;
::HDC W(HDC dc) {
  // Each overload converts one platform handle type into the SDK's.
  return win32::ToWinHandle<::HDC>(dc);
}
::HBITMAP W(HBITMAP bitmap) {
  return win32::ToWinHandle<::HBITMAP>(bitmap);
}
::HRGN W(HRGN region) {
  return win32::ToWinHandle<::HRGN>(region);
}
::HBRUSH W(HBRUSH brush) {
  return win32::ToWinHandle<::HBRUSH>(brush);
}

::RECT W(const RECT& r) {
  // RECT converts field by field both ways, here and in P.
  return {r.left, r.top, r.right, r.bottom};
}
RECT P(const ::RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

// The sizes match, so pointers to these structures can be passed to the SDK reinterpreted.
static_assert(sizeof(platform::BITMAP) == sizeof(::BITMAP));
static_assert(sizeof(platform::BITMAPINFOHEADER) == sizeof(::BITMAPINFOHEADER));
static_assert(sizeof(platform::DIBSECTION) == sizeof(::DIBSECTION));
static_assert(sizeof(platform::BLENDFUNCTION) == sizeof(::BLENDFUNCTION));

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset) {
  return win32::FromWinHandle<HBITMAP>(
      ::CreateDIBSection(W(dc), reinterpret_cast<const ::BITMAPINFO*>(info), usage, bits,
                         static_cast<HANDLE>(section), offset));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  // With a null dc, the bitmap takes the screen's format; the screen DC is released as soon as the
  // bitmap exists.
  if (dc) {
    return win32::FromWinHandle<HBITMAP>(::CreateCompatibleBitmap(W(dc), width, height));
  }
  ::HDC screen = ::GetDC(nullptr);
  ::HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  ::ReleaseDC(nullptr, screen);
  return win32::FromWinHandle<HBITMAP>(bitmap);
}

int GetObjectW(HBITMAP bitmap, int size, void* buffer) {
  // Whoever asks for the bits next reads them: drawing still batched by GDI lands first.
  ::GdiFlush();
  // A null bitmap gives 0 without calling GDI, though the flush still happens.
  return bitmap ? ::GetObjectW(W(bitmap), size, buffer) : 0;
}

bool IsDibSection(HBITMAP bitmap) {
  ::DIBSECTION section{};
  // For a DIB section, GetObjectW fills a whole DIBSECTION and returns its size. For other bitmaps
  // it fills only the BITMAP part and returns the smaller size, so the comparison is false.
  return bitmap && ::GetObjectW(W(bitmap), sizeof section, &section) == sizeof section;
}

HDC CreateCompatibleDC(HDC dc) {
  return win32::FromWinHandle<HDC>(::CreateCompatibleDC(W(dc)));
}
BOOL DeleteDC(HDC dc) {
  return ::DeleteDC(W(dc));
}
int GetDeviceCaps(HDC dc, int index) {
  return ::GetDeviceCaps(W(dc), index);
}

HDC GetDC(HWND window) {
  return win32::FromWinHandle<HDC>(::GetDC(ToWin(window)));
}
int ReleaseDC(HWND window, HDC dc) {
  return ::ReleaseDC(ToWin(window), W(dc));
}

// The overloads for each handle type return the object of that type that was selected before.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  return win32::FromWinHandle<HBITMAP>(::SelectObject(W(dc), W(bitmap)));
}
HFONT SelectObject(HDC dc, HFONT font) {
  return win32::FromWinHandle<HFONT>(::SelectObject(W(dc), win32::ToWinHandle<::HFONT>(font)));
}

BOOL DeleteObject(HBITMAP bitmap) {
  return ::DeleteObject(W(bitmap));
}
BOOL DeleteObject(HBRUSH brush) {
  return ::DeleteObject(W(brush));
}
BOOL DeleteObject(HRGN region) {
  return ::DeleteObject(W(region));
}
BOOL DeleteObject(HFONT font) {
  return ::DeleteObject(win32::ToWinHandle<::HFONT>(font));
}

// origin is optional and is written only when the call succeeds; the same holds for previous in
// SetViewportOrgEx.
BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  ::POINT p{};
  const ::BOOL ok = ::GetViewportOrgEx(W(dc), &p);
  if (ok && origin) {
    *origin = {p.x, p.y};
  }
  return ok;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  ::POINT p{};
  const ::BOOL ok = ::SetViewportOrgEx(W(dc), x, y, &p);
  if (ok && previous) {
    *previous = {p.x, p.y};
  }
  return ok;
}

int SaveDC(HDC dc) {
  return ::SaveDC(W(dc));
}
BOOL RestoreDC(HDC dc, int saved) {
  return ::RestoreDC(W(dc), saved);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return win32::FromWinHandle<HRGN>(::CreateRectRgn(left, top, right, bottom));
}
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  return ::CombineRgn(W(destination), W(source1), W(source2), mode);
}
// box is written whatever type GDI returns, so a failed call leaves it as the zeroed r unless GDI
// wrote to it.
int GetRgnBox(HRGN region, RECT* box) {
  ::RECT r{};
  const int type = ::GetRgnBox(W(region), &r);
  if (box) {
    *box = P(r);
  }
  return type;
}
BOOL PtInRegion(HRGN region, int x, int y) {
  return ::PtInRegion(W(region), x, y);
}
int GetClipRgn(HDC dc, HRGN region) {
  return ::GetClipRgn(W(dc), W(region));
}
int SelectClipRgn(HDC dc, HRGN region) {
  return ::SelectClipRgn(W(dc), W(region));
}
int GetClipBox(HDC dc, RECT* box) {
  ::RECT r{};
  const int type = ::GetClipBox(W(dc), &r);
  if (box) {
    *box = P(r);
  }
  return type;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return win32::FromWinHandle<HBRUSH>(::CreateSolidBrush(color));
}
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  // A null rect returns 0 without drawing.
  if (!rect) {
    return 0;
  }
  const ::RECT r = W(*rect);
  return ::FillRect(W(dc), &r, W(brush));
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
            int source_y, DWORD rop) {
  return ::BitBlt(W(destination), x, y, width, height, W(source), source_x, source_y, rop);
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                int source_y, int source_width, int source_height, DWORD rop) {
  return ::StretchBlt(W(destination), x, y, width, height, W(source), source_x, source_y,
                      source_width, source_height, rop);
}

BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int source_x,
                int source_y, int source_width, int source_height, BLENDFUNCTION blend) {
  // The blend is rebuilt field by field in the SDK's structure.
  const ::BLENDFUNCTION native{blend.BlendOp, blend.BlendFlags, blend.SourceConstantAlpha,
                               blend.AlphaFormat};
  return ::AlphaBlend(W(destination), x, y, width, height, W(source), source_x, source_y,
                      source_width, source_height, native);
}

}  // namespace platform
