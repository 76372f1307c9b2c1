#pragma once
// Bitmaps and drawing contexts: the part of GDI that the overlay is drawn with.
//
// Bitmaps are device-independent sections: rows run from the top, each row padded to four
// bytes; 32-bit pixels are the bytes blue, green, red, alpha, 24-bit pixels blue, green, red,
// and 16-bit pixels 5-5-5 (or 5-6-5 with the BI_BITFIELDS masks). A compatible bitmap (the
// device format) is a 32-bit section as well, the depth of the screens this system runs on.
//
// A drawing context draws into the bitmap selected into it. It carries a drawing origin (the
// viewport origin: logical (0, 0) lies at that device point), an optional clip region in device
// coordinates, a font, text and background colours and a background mode. Every drawing call
// takes logical coordinates and draws only inside the bitmap and the clip region.
//
// As in GDI, operations that know nothing of alpha (FillRect, text) write colour and clear the
// fourth byte of a 32-bit pixel; copies (BitBlt) move it; AlphaBlend composes it.
//
// Handles are owned by the caller and released with DeleteObject/DeleteDC/ReleaseDC (or the
// owners in gdi_handles.h). A bitmap that is selected into a context cannot be deleted, and a
// bitmap can be selected into one context at a time.
#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

struct GdiBitmap;
struct GdiDc;
struct GdiBrush;
struct GdiFont;
// HRGN (types.h) points to a RegionHandle, the region object of this layer.
using HBITMAP = GdiBitmap*;
using HDC = GdiDc*;
using HBRUSH = GdiBrush*;
using HFONT = GdiFont*;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows from the top (the only layout offered)
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  DWORD bmiColors[3];  // the red, green and blue masks with BI_BITFIELDS
};

// What GetObjectW gives for a section when the buffer has room for it.
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  void* dshSection;
  DWORD dsOffset;
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
inline constexpr BYTE AC_SRC_OVER = 0x00;
inline constexpr BYTE AC_SRC_ALPHA = 0x01;

inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Region types (results of the region and clip calls).
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
// CombineRgn modes.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// COLORREF is 0x00BBGGRR.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
  return static_cast<BYTE>(c);
}
constexpr BYTE GetGValue(COLORREF c) {
  return static_cast<BYTE>(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
  return static_cast<BYTE>(c >> 16);
}

// Bitmaps. CreateDIBSection offers 16, 24 and 32 bits per pixel, rows from the top (biHeight
// negative); its pixels start as zero. bits receives the first row. Null on failure (a layout
// it does not offer, or no memory).
PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                      void* section, DWORD offset);
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Fills a BITMAP record, or a DIBSECTION record for a section when size allows; returns the
// bytes written, 0 for a null handle or a short buffer.
PLATFORM_API int GetObjectW(HBITMAP bitmap, int size, void* buffer);
// True when the bitmap came from CreateDIBSection (false for a compatible bitmap).
PLATFORM_API bool IsDibSection(HBITMAP bitmap);

// Drawing contexts.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
// What a drawing context's device offers; only VREFRESH is answered here (0 for the rest):
// the primary monitor's vertical refresh rate in Hz, 0 or 1 when it is not known (on
// Windows: the hardware's default).
inline constexpr int VREFRESH = 116;
PLATFORM_API int GetDeviceCaps(HDC dc, int index);
PLATFORM_API BOOL DeleteDC(HDC dc);
// The drawing context of a window. It has no pixels of its own: drawing into it does nothing;
// it names the window for calls such as UpdateLayeredWindow.
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);
// Select returns the object selected before (null when none, or on failure).
PLATFORM_API HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
PLATFORM_API HFONT SelectObject(HDC dc, HFONT font);

PLATFORM_API BOOL DeleteObject(HBITMAP bitmap);
PLATFORM_API BOOL DeleteObject(HBRUSH brush);
PLATFORM_API BOOL DeleteObject(HRGN region);
PLATFORM_API BOOL DeleteObject(HFONT font);

PLATFORM_API BOOL GetViewportOrgEx(HDC dc, POINT* origin);
PLATFORM_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);

// Saves the origin, clip region, font, colours and background mode (not the selected bitmap).
// Returns the level of the saved state (1, 2, ...), 0 on failure. RestoreDC takes a level, or
// -1 for the last one, and drops every state saved after it.
PLATFORM_API int SaveDC(HDC dc);
PLATFORM_API BOOL RestoreDC(HDC dc, int saved);

// Regions (device coordinates).
PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_API int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
PLATFORM_API int GetRgnBox(HRGN region, RECT* box);
PLATFORM_API BOOL PtInRegion(HRGN region, int x, int y);
// Copies the context's clip region into region: 1 when there is one, 0 when the context is not
// clipped, -1 on failure.
PLATFORM_API int GetClipRgn(HDC dc, HRGN region);
// Sets a copy of region as the clip region; a null region removes clipping.
PLATFORM_API int SelectClipRgn(HDC dc, HRGN region);
// The logical bounds of what can be drawn: the clip region's box (or the bitmap) less the origin.
PLATFORM_API int GetClipBox(HDC dc, RECT* box);

// Brushes and filling.
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Copies. Only SRCCOPY is offered; StretchBlt copies only between rectangles of one size.
// Pixels are converted between formats; a copy into 32 bits from a format without alpha
// writes alpha 0.
PLATFORM_API BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source,
                         int source_x, int source_y, DWORD rop);
PLATFORM_API BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source,
                             int source_x, int source_y, int source_width, int source_height,
                             DWORD rop);

// Composes the source rectangle over the destination. Per channel, alpha included, with s the
// SourceConstantAlpha, S the source pixel and D the destination pixel:
//   AC_SRC_ALPHA: D = S*s/255 + D*(1 - S.alpha*s/(255*255))  (S premultiplied, 32-bit source)
//   otherwise:    D = S*s/255 + D*(1 - s/255)                (a source without alpha counts
//                                                              as alpha 255)
// Fails when the sizes differ, the source rectangle is not inside the source bitmap, or
// AC_SRC_ALPHA is given with a source that is not 32-bit.
PLATFORM_API BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source,
                             int source_x, int source_y, int source_width, int source_height,
                             BLENDFUNCTION blend);

}  // namespace platform
