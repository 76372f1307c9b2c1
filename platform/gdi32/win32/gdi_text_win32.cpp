// Fonts and text on Windows: GDI's fonts, DrawTextW and DrawTextA.
#include <string>

#include "platform/gdi32/gdi_text.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

::HDC W(HDC dc) {
  return win32::ToWinHandle<::HDC>(dc);
}

}  // namespace

// The sizes match, so the platform's LOGFONTW can be read as the SDK's below.
static_assert(sizeof(platform::LOGFONTW) == sizeof(::LOGFONTW));

// A negative height asks GDI for the character height rather than the cell height. With kScreenDpi
// 96, 9 points give -MulDiv(9, 96, 72) = -12.
LONG PointsToHeight(int points) {
  return -::MulDiv(points, kScreenDpi, 72);
}

// A null font returns null without calling GDI.
HFONT CreateFontIndirectW(const LOGFONTW* font) {
  return font ? win32::FromWinHandle<HFONT>(
                    ::CreateFontIndirectW(reinterpret_cast<const ::LOGFONTW*>(font)))
              : nullptr;
}

// The system keeps its fonts ready.
void PrepareFonts() {}
void WaitForFontsPrepared() {}

HFONT DefaultGuiFont() {
  // Created once, on the first call, and never deleted; every caller shares this one handle.
  static const HFONT font = [] {
    LOGFONTW logfont{};
    logfont.lfHeight = PointsToHeight(kDefaultUiPointSize);
    logfont.lfWeight = FW_NORMAL;
    logfont.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters into the zeroed array, so the name stays
    // terminated.
    kDefaultUiFace.copy(logfont.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&logfont);
  }();
  return font;
}

// Selects the font into a temporary memory DC only to ask its face name, then restores the old
// object and deletes the DC. Returns an empty string when GetTextFaceW fails.
std::wstring FontFamilyOf(HFONT font) {
  ::HDC dc = ::CreateCompatibleDC(nullptr);
  ::HGDIOBJ old = ::SelectObject(dc, win32::ToWinHandle<::HFONT>(font));
  wchar_t face[LF_FACESIZE] = {};
  const int length = ::GetTextFaceW(dc, LF_FACESIZE, face);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return length > 0 ? std::wstring(face) : std::wstring();
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return ::SetTextColor(W(dc), color);
}
COLORREF GetTextColor(HDC dc) {
  return ::GetTextColor(W(dc));
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  return ::SetBkColor(W(dc), color);
}
int SetBkMode(HDC dc, int mode) {
  return ::SetBkMode(W(dc), mode);
}
int GetBkMode(HDC dc) {
  return ::GetBkMode(W(dc));
}

// Only height, ascent, descent, average and maximum width are carried over.
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  ::TEXTMETRICW native{};
  if (!metrics || !::GetTextMetricsW(W(dc), &native)) {
    return 0;
  }
  *metrics = {native.tmHeight, native.tmAscent, native.tmDescent, native.tmAveCharWidth,
              native.tmMaxCharWidth};
  return 1;
}

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int length, SIZE* size) {
  ::SIZE native{};
  if (!text || !size || !::GetTextExtentPoint32W(W(dc), text, length, &native)) {
    return 0;
  }
  *size = {native.cx, native.cy};
  return 1;
}

// The rect is copied into the SDK's RECT and written back after the call, so the caller sees any
// change DrawTextW makes to it.
int DrawTextW(HDC dc, const wchar_t* text, int length, RECT* rect, UINT format) {
  if (!text || !rect) {
    return 0;
  }
  ::RECT r{rect->left, rect->top, rect->right, rect->bottom};
  const int result = ::DrawTextW(W(dc), text, length, &r, format);
  *rect = {r.left, r.top, r.right, r.bottom};
  return result;
}

// Same as DrawTextW, for the ANSI DrawTextA.
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  if (!text || !rect) {
    return 0;
  }
  ::RECT r{rect->left, rect->top, rect->right, rect->bottom};
  const int result = ::DrawTextA(W(dc), text, length, &r, format);
  *rect = {r.left, r.top, r.right, r.bottom};
  return result;
}

}  // namespace platform
