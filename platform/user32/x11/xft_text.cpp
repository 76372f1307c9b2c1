/*
 * Measures, draws and wraps wide text in one Xft font, filling in characters that font lacks with
 * fallback fonts that fontconfig matches on demand. Open matches the request once and keeps its
 * pattern. FontFor reuses that pattern with a one-character set to find a fallback, and caches
 * each fallback it opens in fallbacks_ until the object is destroyed. ForEachRun splits text into
 * runs that one font draws, and Width and Draw both walk those runs, so a measured width and a
 * drawn advance agree. Wrap measures its candidate lines through Width.
 */
#include "platform/user32/x11/xft_text.h"

#include "platform/core/text.h"

namespace platform::x11 {
namespace {

// Windows weights fall into three fontconfig weights: 600 and up is bold, 500 to 599 is medium,
// anything lower is regular. So 700 gives bold and 400 gives regular.
int FontconfigWeight(int weight) {
  return weight >= 600 ? FC_WEIGHT_BOLD : weight >= 500 ? FC_WEIGHT_MEDIUM : FC_WEIGHT_REGULAR;
}

// Reads the wide characters in place as 32-bit code points; the assertion stops the build where
// wchar_t is not four bytes, since this cast would then misread the text.
const FcChar32* Chars(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == sizeof(FcChar32));
  return reinterpret_cast<const FcChar32*>(text.data());
}

}  // namespace

// On success the XftText owns pattern, and Xft owns match. The match is destroyed here only when
// opening it fails, and null is returned when no font matches or opens.
std::unique_ptr<XftText> XftText::Open(Display* display, int screen, const FontRequest& request) {
  FcPattern* pattern = FcPatternCreate();
  const std::string face = WideToUtf8(request.face);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.pixel_size);
  FcPatternAddInteger(pattern, FC_WEIGHT, FontconfigWeight(request.weight));
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcResult result;
  FcPattern* match = XftFontMatch(display, screen, pattern, &result);
  XftFont* primary = match ? XftFontOpenPattern(display, match) : nullptr;
  if (!primary) {
    if (match) {
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return nullptr;
  }
  return std::unique_ptr<XftText>(new XftText(display, screen, pattern, primary));
}

XftText::XftText(Display* display, int screen, FcPattern* pattern, XftFont* primary)
    : display_(display), screen_(screen), pattern_(pattern), primary_(primary) {}

XftText::~XftText() {
  for (XftFont* font : fallbacks_) {
    XftFontClose(display_, font);
  }
  XftFontClose(display_, primary_);
  FcPatternDestroy(pattern_);
}

// Control characters below 0x20 always use the primary font, so a tab or line break never starts a
// fallback search. Otherwise the primary font and the cached fallbacks are tried in order, and
// only then is fontconfig asked.
XftFont* XftText::FontFor(wchar_t c) {
  const auto code = static_cast<FcChar32>(c);
  if (c < 0x20 || XftCharExists(display_, primary_, code)) {
    return primary_;
  }
  for (XftFont* font : fallbacks_) {
    if (XftCharExists(display_, font, code)) {
      return font;
    }
  }
  // The search copies the request's pattern and adds a character set holding just this character,
  // so the match keeps the requested family, size, weight and slant.
  FcPattern* pattern = FcPatternDuplicate(pattern_);
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, code);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcCharSetDestroy(wanted);
  FcResult result;
  FcPattern* match = XftFontMatch(display_, screen_, pattern, &result);
  FcPatternDestroy(pattern);
  XftFont* font = match ? XftFontOpenPattern(display_, match) : nullptr;
  if (!font) {
    if (match) {
      FcPatternDestroy(match);
    }
    return primary_;
  }
  // A match is not proof of coverage, so the opened font is checked for the character before it is
  // kept.
  if (!XftCharExists(display_, font, code)) {
    XftFontClose(display_, font);
    return primary_;  // no font has it: the primary font's missing-glyph box
  }
  // Once cached, this fallback answers later characters it covers in the loop above, without
  // another fontconfig query.
  fallbacks_.push_back(font);
  return font;
}

template <class Run>
void XftText::ForEachRun(std::wstring_view text, Run run) {
  std::size_t start = 0;
  // A run extends while each next character resolves to the same font. For example, "ab漢c" where
  // only 漢 needs a fallback gives three runs: "ab", "漢" and "c".
  while (start < text.size()) {
    XftFont* font = FontFor(text[start]);
    std::size_t end = start + 1;
    while (end < text.size() && FontFor(text[end]) == font) {
      ++end;
    }
    run(font, text.substr(start, end - start));
    start = end;
  }
}

int XftText::Width(std::wstring_view text) {
  int width = 0;
  ForEachRun(text, [&](XftFont* font, std::wstring_view piece) {
    XGlyphInfo extents{};
    XftTextExtents32(display_, font, Chars(piece), static_cast<int>(piece.size()), &extents);
    // xOff is the run's advance, so summing the runs gives the pen position after the whole text.
    width += extents.xOff;
  });
  return width;
}

void XftText::Draw(XftDraw* draw, const XftColor& color, int x, int baseline,
                   std::wstring_view text) {
  ForEachRun(text, [&](XftFont* font, std::wstring_view piece) {
    XftDrawString32(draw, &color, font, x, baseline, Chars(piece), static_cast<int>(piece.size()));
    XGlyphInfo extents{};
    XftTextExtents32(display_, font, Chars(piece), static_cast<int>(piece.size()), &extents);
    // Moving x by each run's advance starts the next run where the previous one ended.
    x += extents.xOff;
  });
}

std::vector<std::wstring> XftText::Wrap(std::wstring_view text, int width, bool break_words) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  // The "<=" lets text that ends in a line break give a final empty line. "a\n" gives "a" and "",
  // and empty text gives one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    std::wstring_view paragraph =
        text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') {
      paragraph.remove_suffix(1);
    }
    std::wstring line;
    std::size_t i = 0;
    if (paragraph.empty()) {
      lines.emplace_back();
    }
    while (i < paragraph.size()) {
      // The next word and the spaces before it.
      std::size_t word_end = i;
      while (word_end < paragraph.size() && paragraph[word_end] == L' ') {
        ++word_end;
      }
      while (word_end < paragraph.size() && paragraph[word_end] != L' ') {
        ++word_end;
      }
      const std::wstring candidate = line + std::wstring(paragraph.substr(i, word_end - i));
      // The first word on a line is always taken, even when it is too wide, so each pass makes
      // progress; a later word that would overflow ends the line instead.
      if (line.empty() || Width(candidate) <= width) {
        line = candidate;
        i = word_end;
        // With room for four characters, a line "abcdef" grows fit to 4, so "abcd" is pushed and
        // "ef" is checked again. The size check stops a single character that is too wide from
        // looping forever.
        while (break_words && line.size() > 1 && Width(line) > width) {
          // One word wider than the line: cut it where it stops fitting.
          std::size_t fit = 1;
          while (fit < line.size() && Width(std::wstring_view(line).substr(0, fit + 1)) <= width) {
            ++fit;
          }
          lines.push_back(line.substr(0, fit));
          line.erase(0, fit);
        }
        continue;
      }
      // The line is flushed without the word; i still points at the spaces before it, which are
      // skipped, so the word starts the next line.
      lines.push_back(line);
      line.clear();
      while (i < paragraph.size() && paragraph[i] == L' ') {
        ++i;  // a break swallows the spaces where it falls
      }
    }
    if (!line.empty()) {
      lines.push_back(line);
    }
    if (end == std::wstring_view::npos) {
      break;
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace platform::x11
