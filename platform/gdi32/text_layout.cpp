/*
 * Turns DrawText-style text into positioned lines. It first strips mnemonic prefixes. It then
 * splits the text into paragraphs at CR, LF or CRLF and, with DT_WORDBREAK, wraps each paragraph
 * to the rectangle's width. Finally it places every piece by the alignment flags. Pieces are index
 * ranges into the prefix-free text with long long widths, so sums of advances are clamped into int
 * only once, by Saturate. The ascending underline indexes are matched to pieces in one forward
 * pass as the pieces are placed.
 */
#include "platform/gdi32/text_layout.h"

#include <algorithm>
#include <climits>

#include "platform/gdi32/gdi_text.h"

namespace platform::text {
namespace {

// Result of RemovePrefixes: the text to draw, plus where each underlined character landed in it.
struct Prefixed {
  std::wstring text;
  std::vector<std::size_t> underlined;  // indexes into text, ascending
};

// '&' underlines the next character and disappears; "&&" stands for one '&'.
Prefixed RemovePrefixes(std::wstring_view text, bool keep) {
  Prefixed out;
  out.text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // With keep, '&' is copied like any other character. A lone '&' at the very end is dropped by
    // the break without being copied, so "ab&" gives "ab" and no underline.
    if (!keep && text[i] == L'&') {
      if (i + 1 >= text.size()) {
        break;
      }
      ++i;
      // "&&" copies one '&' and underlines nothing. "&x" records the index x is about to take, so
      // "a&bc" gives "abc" with underline 1. Each prefix adds an index, and they grow with the
      // output, so the list stays ascending.
      if (text[i] != L'&') {
        out.underlined.push_back(out.text.size());
      }
    }
    out.text.push_back(text[i]);
  }
  return out;
}

// Only space and tab separate words; every other character, line breaks aside, belongs to a word.
bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t';
}
bool IsBreak(wchar_t c) {
  return c == L'\r' || c == L'\n';
}

// Sums in long long so that a long run of wide characters cannot overflow int.
long long WidthOf(std::wstring_view text, Metrics& metrics) {
  long long width = 0;
  for (const wchar_t c : text) {
    width += metrics.Advance(c);
  }
  return width;
}

int Saturate(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Half-open range [begin, end) in the prefix-free text, with the width of the characters it draws.
struct Piece {
  std::size_t begin;
  std::size_t end;
  long long width;
};

// Breaks one paragraph between words where the next word would cross max_width; with
// break_words, a word wider than max_width is broken between characters.
void WrapParagraph(std::wstring_view text, std::size_t begin, std::size_t end, long long max_width,
                   bool break_words, Metrics& metrics, std::vector<Piece>& pieces) {
  // line_end stops at the last word, so spaces after it fall outside the piece and outside its
  // width. After a wrap, line_begin moves to the next word's start, so the spaces between the two
  // lines are dropped.
  std::size_t line_begin = begin;
  std::size_t line_end = begin;  // end of the last word on the line
  long long line_width = 0;
  bool line_has_word = false;
  std::size_t pos = begin;
  while (pos < end) {
    std::size_t word_begin = pos;
    while (word_begin < end && IsSpace(text[word_begin])) {
      ++word_begin;
    }
    if (word_begin == end) {
      break;  // only spaces left: they do not count
    }
    std::size_t word_end = word_begin;
    while (word_end < end && !IsSpace(text[word_end])) {
      ++word_end;
    }
    // The run of spaces before this word; before the paragraph's first word these are leading
    // spaces, and they stay on the line.
    const long long spaces = WidthOf(text.substr(pos, word_begin - pos), metrics);
    const long long word = WidthOf(text.substr(word_begin, word_end - word_begin), metrics);
    if (break_words && word > max_width) {
      // The word starts a line of its own and is cut where the next character would cross
      // the edge.
      if (line_has_word) {
        pieces.push_back({line_begin, line_end, line_width});
        line_begin = word_begin;
        line_width = 0;
        line_has_word = false;
      }
      for (std::size_t i = word_begin; i < word_end; ++i) {
        const long long advance = metrics.Advance(text[i]);
        // A character moves to a new line only when the line already holds one, so a single
        // character wider than max_width still gets a line of its own.
        if (line_has_word && line_width + advance > max_width) {
          pieces.push_back({line_begin, line_end, line_width});
          line_begin = i;
          line_width = 0;
        }
        // The spaces count only for the word's first character, and only when the word opens the
        // paragraph's first line with leading spaces before it; after a wrap, line_begin equals
        // word_begin and they are left out.
        line_width +=
            (i == word_begin && !line_has_word && line_begin != word_begin ? spaces : 0) + advance;
        line_has_word = true;
        line_end = i + 1;
      }
      pos = word_end;
      continue;
    }
    // With max_width 50, a line of 40, a space of 5 and a word of 10 make 55, so the word starts a
    // new line of width 10. The first word on a line is never moved, even when it is wider than
    // max_width.
    if (line_has_word && line_width + spaces + word > max_width) {
      pieces.push_back({line_begin, line_end, line_width});
      line_begin = word_begin;
      line_width = word;
    } else {
      line_width += spaces + word;
    }
    line_has_word = true;
    line_end = word_end;
    pos = word_end;
  }
  // A paragraph with no word, empty or all spaces, still gives one piece spanning it, so a blank
  // line takes up a line of height.
  pieces.push_back(
      {line_begin, line_has_word ? line_end : end,
       line_has_word ? line_width : WidthOf(text.substr(begin, end - begin), metrics)});
}

}  // namespace

Layout LayoutText(std::wstring_view raw, const RECT& rect, UINT format, Metrics& metrics) {
  Layout layout;
  layout.line_height = metrics.LineHeight();
  // DT_NOPREFIX keeps every '&' as text; DT_HIDEPREFIX still removes the prefixes but draws no
  // underline.
  Prefixed prefixed = RemovePrefixes(raw, (format & DT_NOPREFIX) != 0);
  if (format & DT_HIDEPREFIX) {
    prefixed.underlined.clear();
  }
  const std::wstring_view text = prefixed.text;
  // Empty text, or text that was only prefixes, gives no lines, a width of 0 and a result of 0.
  if (text.empty()) {
    return layout;
  }

  std::vector<Piece> pieces;
  // One piece with no wrapping; CR and LF stay in it as characters.
  if (format & DT_SINGLELINE) {
    pieces.push_back({0, text.size(), WidthOf(text, metrics)});
  } else {
    const long long max_width = static_cast<long long>(rect.right) - rect.left;
    std::size_t begin = 0;
    // The loop runs at least once, and text ending in a break gives a last empty piece: "a\n"
    // gives "a" and "".
    while (true) {
      std::size_t end = begin;
      while (end < text.size() && !IsBreak(text[end])) {
        ++end;
      }
      if (format & DT_WORDBREAK) {
        WrapParagraph(text, begin, end, max_width, (format & DT_EDITCONTROL) != 0, metrics, pieces);
      } else {
        pieces.push_back({begin, end, WidthOf(text.substr(begin, end - begin), metrics)});
      }
      if (end >= text.size()) {
        break;
      }
      // CRLF is skipped as one break and a lone CR or LF as one, so "a\r\n\nb" gives "a", "" and
      // "b".
      begin = end + (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n' ? 2 : 1);
    }
  }

  long long top = rect.top;
  const long long rect_height = static_cast<long long>(rect.bottom) - rect.top;
  // Vertical alignment applies only to a single line; several lines always start at rect.top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      top += (rect_height - layout.line_height) / 2;
    } else if (format & DT_BOTTOM) {
      top = static_cast<long long>(rect.bottom) - layout.line_height;
    }
  }
  const long long rect_width = static_cast<long long>(rect.right) - rect.left;
  long long widest = 0;
  long long y = top;
  auto underlined = prefixed.underlined.begin();
  for (const Piece& piece : pieces) {
    Line line;
    line.text.assign(text.substr(piece.begin, piece.end - piece.begin));
    line.width = Saturate(piece.width);
    long long x = rect.left;
    if (format & DT_CENTER) {
      // A rect 100 wide and a piece 41 wide give x += 29. A piece wider than the rect gives a
      // negative offset, so it overhangs both edges.
      x += (rect_width - piece.width) / 2;
    } else if (format & DT_RIGHT) {
      x = static_cast<long long>(rect.right) - piece.width;
    }
    line.x = Saturate(x);
    line.y = Saturate(y);
    // Skips indexes that fell outside every piece so far, such as those in dropped spaces. Only
    // the first index inside a piece is kept; the rest are skipped when the next piece is placed.
    while (underlined != prefixed.underlined.end() && *underlined < piece.begin) {
      ++underlined;
    }
    if (underlined != prefixed.underlined.end() && *underlined < piece.end) {
      line.underline = static_cast<int>(*underlined - piece.begin);
    }
    widest = std::max(widest, piece.width);
    layout.lines.push_back(std::move(line));
    y += layout.line_height;
  }
  layout.width = Saturate(widest);
  const long long height = static_cast<long long>(pieces.size()) * layout.line_height;
  layout.result = Saturate((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))
                               ? top - rect.top + layout.line_height
                               : height);
  return layout;
}

}  // namespace platform::text
