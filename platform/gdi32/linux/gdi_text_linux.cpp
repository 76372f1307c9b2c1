// Fonts and DrawText on drawing contexts.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <utility>

#include "platform/gdi32/linux/gdi_objects.h"
#include "platform/gdi32/linux/text_engine.h"
#include "platform/kernel32/code_page.h"

namespace platform {
namespace {

using gdi::PixelLayout;
using gdi::Region;

// Resolves the handle's face on first use and keeps it in the handle, so later calls only take the
// lock and copy the shared pointer. Resolve runs under the lock, so two threads never both resolve
// the same handle.
std::shared_ptr<gdi::Font> FontOf(HFONT font) {
  // A stock font is selected into every thread's drawing contexts (message boxes and dialogs
  // run on threads of their own): its face is resolved once, under a lock.
  static std::mutex resolving;
  std::lock_guard lock(resolving);
  if (!font->font) {
    font->font = gdi::Font::Resolve(font->logfont);
  }
  return font->font;
}

// Fills font_data on first use, taking the default GUI font when nothing was selected. Later calls
// on this context then skip FontOf and its lock.
gdi::Font& CurrentFont(GdiDc& dc) {
  if (!dc.state.font_data) {
    dc.state.font_data = FontOf(dc.state.font ? dc.state.font : DefaultGuiFont());
  }
  return *dc.state.font_data;
}

// Mixes colour into a pixel with coverage v; the fourth byte of a 32-bit pixel is cleared.
void MixPixel(std::uint8_t* p, PixelLayout layout, gdi::Bgra color, unsigned v) {
  const gdi::Bgra d = gdi::ReadPixel(p, layout);
  // A plain alpha blend, rounded to nearest. For example, colour 255 over 0 at v = 128 gives
  // (32640 + 127) / 255 = 128. At v = 255 the result is exactly the colour.
  const unsigned rest = 255 - v;
  const auto mix = [&](unsigned c, unsigned under) {
    return static_cast<std::uint8_t>((c * v + under * rest + 127) / 255);
  };
  gdi::WritePixel(p, layout, {mix(color.b, d.b), mix(color.g, d.g), mix(color.r, d.r), 0});
}

// Draws a coverage map with its top-left corner at device (x, y), inside the region.
void DrawCoverage(GdiBitmap& bitmap, const Region& region, long long x, long long y, int width,
                  int rows, const std::uint8_t* coverage, gdi::Bgra color) {
  // An empty glyph, such as a space or a control character, has no coverage to draw.
  if (width <= 0 || rows <= 0) {
    return;
  }
  // Bytes per pixel: 4, 3 or 2 for the layouts with pixels.
  const std::size_t bpp = static_cast<std::size_t>(gdi::BitsPerPixel(bitmap.layout) / 8);
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(region.get(), &count);
  for (int i = 0; i < count; ++i) {
    // Intersects each region box with the glyph's rectangle, in long long so that x + width cannot
    // overflow. For example, a box from 0 to 100 and a glyph at x = -3 of width 10 give columns
    // 0..7, reading coverage from column 3.
    const long long x1 = std::max<long long>(boxes[i].x1, x);
    const long long y1 = std::max<long long>(boxes[i].y1, y);
    const long long x2 = std::min<long long>(boxes[i].x2, x + width);
    const long long y2 = std::min<long long>(boxes[i].y2, y + rows);
    for (long long py = y1; py < y2; ++py) {
      std::uint8_t* row = bitmap.Row(static_cast<int>(py));
      const std::uint8_t* cov = coverage + static_cast<std::size_t>(py - y) * width;
      for (long long px = x1; px < x2; ++px) {
        const unsigned v = cov[px - x];
        // Skipping zero coverage leaves the pixel untouched, including the fourth byte that
        // MixPixel would clear.
        if (v != 0) {
          MixPixel(row + static_cast<std::size_t>(px) * bpp, bitmap.layout, color, v);
        }
      }
    }
  }
}

void FillBox(GdiBitmap& bitmap, const Region& region, long long x, long long y, long long width,
             long long height, gdi::Bgra color) {
  // Saturating keeps the RECT in range. Intersecting with the drawable region keeps every write
  // inside the bitmap.
  Region box(
      RECT{gdi::Clamp32(x), gdi::Clamp32(y), gdi::Clamp32(x + width), gdi::Clamp32(y + height)});
  pixman_region32_intersect(box.get(), box.get(), const_cast<pixman_region32_t*>(region.get()));
  const std::size_t bpp = static_cast<std::size_t>(gdi::BitsPerPixel(bitmap.layout) / 8);
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(box.get(), &count);
  for (int i = 0; i < count; ++i) {
    for (int py = boxes[i].y1; py < boxes[i].y2; ++py) {
      for (int px = boxes[i].x1; px < boxes[i].x2; ++px) {
        // Coverage 255 writes the colour outright.
        MixPixel(bitmap.Row(py) + static_cast<std::size_t>(px) * bpp, bitmap.layout, color, 255);
      }
    }
  }
}

// COLORREF keeps red in its low byte; the components are reordered into Bgra.
gdi::Bgra ColorOf(COLORREF c) {
  return {GetBValue(c), GetGValue(c), GetRValue(c), 0};
}

void RenderLayout(GdiDc& dc, gdi::Font& font, const text::Layout& layout, const RECT& rect,
                  UINT format) {
  // Everything this call may touch: the context's drawable area, narrowed to the formatting
  // rectangle unless DT_NOCLIP is given.
  Region region = gdi::DrawableRegion(dc);
  if (!(format & DT_NOCLIP)) {
    region.Intersect(gdi::ToDevice(dc, rect));
  }
  if (region.empty()) {
    return;
  }
  GdiBitmap& bitmap = *dc.bitmap;
  // Cleared before any pixel changes, because a blend onto a bitmap still marked clear is taken as
  // a copy.
  bitmap.known_clear = false;
  const gdi::Bgra color = ColorOf(dc.state.text_color);
  const long long ox = dc.state.origin.x;
  const long long oy = dc.state.origin.y;
  // For example, 28 px gives 2 and 13 px gives 1.
  const int thickness = std::max(1, font.pixel_size() / 14);
  for (const text::Line& line : layout.lines) {
    // Layout positions are logical; adding the origin moves them to device coordinates.
    const long long left = line.x + ox;
    const long long top = line.y + oy;
    // glyph.top counts up from the baseline, so a glyph's first row is at baseline - glyph.top.
    const long long baseline = top + font.ascent();
    // The background box goes down first, so the glyphs blend over it.
    if (dc.state.bk_mode == OPAQUE) {
      FillBox(bitmap, region, left, top, line.width, layout.line_height,
              ColorOf(dc.state.bk_color));
    }
    long long pen = left;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      const gdi::Glyph& glyph = font.GlyphOf(line.text[i]);
      DrawCoverage(bitmap, region, pen + glyph.left, baseline - glyph.top, glyph.width, glyph.rows,
                   glyph.coverage.data(), color);
      // The character at the index line.underline holds gets a line one advance wide under it.
      if (static_cast<int>(i) == line.underline) {
        FillBox(bitmap, region, pen, baseline + 1, glyph.advance, thickness, color);
      }
      pen += glyph.advance;
    }
    if (font.underline()) {
      FillBox(bitmap, region, left, baseline + 1, line.width, thickness, color);
    }
    if (font.strike_out()) {
      // Sits a third of the ascent above the baseline; an ascent of 12 puts it 4 px up.
      FillBox(bitmap, region, left, baseline - font.ascent() / 3, line.width, thickness, color);
    }
  }
}

LOGFONTW DefaultLogFont() {
  LOGFONTW logfont{};
  logfont.lfHeight = PointsToHeight(kDefaultUiPointSize);
  logfont.lfWeight = FW_NORMAL;
  // The copy stops one slot short, so the zeroed last slot terminates the name.
  const std::size_t length = std::min<std::size_t>(kDefaultUiFace.size(), LF_FACESIZE - 1);
  std::copy_n(kDefaultUiFace.data(), length, logfont.lfFaceName);
  return logfont;
}

}  // namespace

LONG PointsToHeight(int points) {
  const long long scaled = static_cast<long long>(points) * kScreenDpi;
  // Divides by 72 and rounds halves away from zero: a scaled value of 900 gives 936 / 72 = 13. The
  // clamp keeps the negation inside LONG, and the negative result asks for a character height.
  const long long rounded = scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72;
  return -static_cast<LONG>(std::clamp<long long>(rounded, -(1LL << 30), 1LL << 30));
}

// Only copies the description; the face is looked up later by FontOf. The last face slot is zeroed
// so that an unterminated name still ends. The caller owns the returned object.
HFONT CreateFontIndirectW(const LOGFONTW* logfont) {
  if (!logfont) {
    return nullptr;
  }
  auto font = std::make_unique<GdiFont>();
  font->logfont = *logfont;
  font->logfont.lfFaceName[LF_FACESIZE - 1] = L'\0';
  return font.release();
}

void PrepareFonts() {
  gdi::PrepareEngine();
}

void WaitForFontsPrepared() {
  gdi::WaitForPreparedEngine();
}

// Built once and never freed; DeleteObject leaves stock fonts alone.
HFONT DefaultGuiFont() {
  static GdiFont* const font = [] {
    auto* f = new GdiFont();  // a stock object: lives as long as the process
    f->logfont = DefaultLogFont();
    f->stock = true;
    return f;
  }();
  return font;
}

std::wstring FontFamilyOf(HFONT font) {
  // May run a fontconfig lookup when the handle was never resolved.
  return font ? FontOf(font)->family() : std::wstring();
}

BOOL DeleteObject(HFONT font) {
  if (!font) {
    return FALSE;
  }
  // Stock fonts are kept, yet the call still reports success.
  if (!font->stock) {
    delete font;  // contexts that still use it keep the face alive through font_data
  }
  return TRUE;
}

HFONT SelectObject(HDC dc, HFONT font) {
  if (!dc || !font) {
    return nullptr;
  }
  HFONT previous = dc->state.font;
  dc->state.font = font;
  // Resolving now, not at first draw, makes font_data hold the face for as long as the context
  // selects it.
  dc->state.font_data = FontOf(font);
  // A context that had no font selected reports the default GUI font, the same one CurrentFont
  // uses.
  return previous ? previous : DefaultGuiFont();
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!dc) {
    // 0xFFFFFFFF is Win32's invalid-colour value; the colour setters mask off the top byte of
    // valid colours.
    return 0xFFFFFFFF;
  }
  return std::exchange(dc->state.text_color, color & 0x00FFFFFF);
}

COLORREF GetTextColor(HDC dc) {
  return dc ? dc->state.text_color : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) {
    return 0xFFFFFFFF;
  }
  return std::exchange(dc->state.bk_color, color & 0x00FFFFFF);
}

int SetBkMode(HDC dc, int mode) {
  // Only the two modes are accepted; 0 marks failure, and success returns the previous mode.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
    return 0;
  }
  return std::exchange(dc->state.bk_mode, mode);
}

int GetBkMode(HDC dc) {
  return dc ? dc->state.bk_mode : 0;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  if (!dc || !metrics) {
    return FALSE;
  }
  gdi::Font& font = CurrentFont(*dc);
  metrics->tmAscent = font.ascent();
  metrics->tmDescent = font.descent();
  metrics->tmHeight = font.LineHeight();
  // Average and maximum widths are taken from the advances of 'x' and 'W'; other fields are left
  // as the caller set them.
  metrics->tmAveCharWidth = font.Advance(L'x');
  metrics->tmMaxCharWidth = font.Advance(L'W');
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int length, SIZE* size) {
  if (!dc || !size || length < 0 || (!text && length > 0)) {
    return FALSE;
  }
  gdi::Font& font = CurrentFont(*dc);
  long long width = 0;
  // Advances are summed without kerning, in long long, and clamped. Empty text gives width 0 with
  // the full line height.
  for (int i = 0; i < length; ++i) {
    width += font.Advance(text[i]);
  }
  *size = {gdi::Clamp32(width), font.LineHeight()};
  return TRUE;
}

int DrawTextW(HDC dc, const wchar_t* text, int length, RECT* rect, UINT format) {
  if (!dc || !rect || (!text && length != 0)) {
    return 0;
  }
  // A negative length means the text runs to its terminating zero.
  const std::wstring_view view = !text ? std::wstring_view()
                                 : length < 0
                                     ? std::wstring_view(text)
                                     : std::wstring_view(text, static_cast<std::size_t>(length));
  gdi::Font& font = CurrentFont(*dc);
  const text::Layout layout = text::LayoutText(view, *rect, format, font);
  // Measures only: right and bottom change and nothing is drawn. For example, top 10 with 3 lines
  // of 16 px gives bottom 58.
  if (format & DT_CALCRECT) {
    rect->right = gdi::Clamp32(static_cast<long long>(rect->left) + layout.width);
    rect->bottom = gdi::Clamp32(static_cast<long long>(rect->top) +
                                static_cast<long long>(layout.lines.size()) * layout.line_height);
    return layout.result;
  }
  // Window contexts and contexts without pixels lay the text out and return its result, but draw
  // nothing.
  if (!dc->window_dc && dc->bitmap && dc->bitmap->HasPixels()) {
    RenderLayout(*dc, font, layout, *rect, format);
  }
  return layout.result;
}

// Null context and rectangle checks fall to DrawTextW after the conversion.
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  if (!text && length != 0) {
    return 0;
  }
  const std::string_view view = !text ? std::string_view()
                                : length < 0
                                    ? std::string_view(text)
                                    : std::string_view(text, static_cast<std::size_t>(length));
  const std::wstring wide = AnsiToWide(view);
  return DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), rect, format);
}

}  // namespace platform
