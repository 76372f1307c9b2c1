#pragma once
// The line layout of DrawText: mnemonic prefixes, line breaks, word breaks and alignment,
// computed from the advance of every character and the line height of a font. Kept apart
// from the rasteriser so that the rules can be tested with made-up metrics.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform::text {

class Metrics {
 public:
  virtual ~Metrics() = default;
  // The advance of a character in pixels (0 for characters that take no room).
  virtual int Advance(wchar_t character) = 0;
  virtual int LineHeight() = 0;
};

struct Line {
  std::wstring text;   // the characters to draw, prefixes removed
  int x = 0;           // logical position of the line's left edge
  int y = 0;           // logical position of the line's top
  int width = 0;       // sum of the advances, trailing spaces left out
  int underline = -1;  // index in text of the character a prefix underlines, or -1
};

struct Layout {
  std::vector<Line> lines;
  int width = 0;  // widest line
  int line_height = 0;
  int result = 0;  // DrawText's result: the text height, or the offset to its bottom
};

// Lays text out in rect with the DrawText format flags (see gdi_text.h).
PLATFORM_API Layout LayoutText(std::wstring_view text, const RECT& rect, UINT format,
                               Metrics& metrics);

}  // namespace platform::text
