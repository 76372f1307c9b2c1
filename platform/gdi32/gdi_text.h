#pragma once
// Fonts and text drawing on drawing contexts (gdi.h).
//
// A font is found by its face name with fontconfig; when the face is not installed, the
// default user-interface face stands in ("Tahoma", or "DejaVu Sans" where Tahoma is missing).
// The folder of Wine's fonts (fonts-wine) is searched besides the system's fonts, since it
// holds a Tahoma. A negative height is the character (em) height in pixels, a positive one the
// cell height, 0 the default size; points are at 96 dots per inch (PointsToHeight).
//
// Text is drawn anti-aliased: every pixel takes the text colour with the glyph's coverage over
// what lies beneath (text*v + D*(255 - v))/255, and the fourth byte of a touched 32-bit pixel
// is cleared, as GDI does. White text on black thus leaves the coverage in every colour byte.
#include <string>
#include <string_view>

#include "platform/core/api.h"
#include "platform/gdi32/gdi.h"

namespace platform {

inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  wchar_t lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
};

// The face the user interface uses by default, and its size in points.
inline constexpr std::wstring_view kDefaultUiFace = L"Tahoma";
inline constexpr int kDefaultUiPointSize = 8;
inline constexpr int kScreenDpi = 96;

// The lfHeight of a size in points: -points*96/72, rounded.
PLATFORM_API LONG PointsToHeight(int points);

// Starts reading the system's font configuration on a thread of its own, so that a program
// can go on with its start-up meanwhile; the first font that is used waits for it to finish.
// Later calls do nothing, and so does the Windows build, whose fonts the system keeps ready.
PLATFORM_API void PrepareFonts();
// Returns once the reading that PrepareFonts started has ended (at once when none was
// started). Whoever changes the process environment calls it first: fontconfig reads the
// environment while it reads the configuration, and the C library's getenv is not safe against
// a setenv or unsetenv meanwhile. The programs never change their environment; tests do.
PLATFORM_API void WaitForFontsPrepared();

PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
// The default user-interface font, which a new drawing context starts with. Not to be deleted.
PLATFORM_API HFONT DefaultGuiFont();
// The family of the face a font resolves to (for diagnostics and tests).
PLATFORM_API std::wstring FontFamilyOf(HFONT font);

PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC dc);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
PLATFORM_API int SetBkMode(HDC dc, int mode);
PLATFORM_API int GetBkMode(HDC dc);

PLATFORM_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int length, SIZE* size);

// DrawText formats.
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_HIDEPREFIX = 0x100000;

// Draws text into a rectangle (logical coordinates) with the context's font and text colour;
// length -1 means a zero-terminated text. Lines break at CR, LF and CR LF unless DT_SINGLELINE,
// and with DT_WORDBREAK between words where the next word would cross the right edge (a word
// wider than the rectangle stands alone on its line; with DT_EDITCONTROL it is broken between
// characters instead, as a multi-line edit control breaks it). Lines start at the top; DT_VCENTER
// and DT_BOTTOM move single-line text only. Unless DT_NOPREFIX, '&' underlines the next character
// and "&&" draws one '&'; DT_HIDEPREFIX drops the '&' without underlining (as controls show
// their access keys until the keyboard is used). Unless DT_NOCLIP, nothing is drawn outside the
// rectangle. With DT_CALCRECT nothing is drawn and the rectangle's right and bottom receive the
// text's extent. In OPAQUE background mode every line's box is filled with the background colour
// first. Returns the text's height (with DT_VCENTER or DT_BOTTOM the offset from the rectangle's
// top to the bottom of the text), 0 on failure.
PLATFORM_API int DrawTextW(HDC dc, const wchar_t* text, int length, RECT* rect, UINT format);
// The narrow text is in the system's ANSI code page.
PLATFORM_API int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format);

}  // namespace platform
