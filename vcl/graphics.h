#pragma once
// The graphics objects of the class library: colours, fonts, brushes and the errors of the
// bitmap classes. Canvases and bitmaps are in canvas.h and bitmap.h.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/gdi32/gdi.h"
#include "platform/gdi32/gdi_text.h"
#include "vcl/colors.h"

namespace vcl {

// Rectangles in the class library are the platform's: left, top, right, bottom, the right and
// bottom exclusive.
using TRect = platform::RECT;
using TPoint = platform::POINT;

// Copy modes of TCanvas::CopyRect (raster operations).
using TCopyMode = std::uint32_t;
inline constexpr TCopyMode cmSrcCopy = platform::SRCCOPY;

// Raised for an operation a bitmap cannot do (a pixel format it does not offer, a row outside
// the bitmap).
class EInvalidGraphicOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when the system cannot make a bitmap or drawing context.
class EOutOfResources : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// A font description: face, size, colour and style. A new font is the default user-interface
// face at 8 points, black. Size is in points at 96 dots per inch; Height is the character
// height in pixels as a negative number (the two describe the same size).
class TFont {
 public:
  TFont();

  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring name);
  int Size() const;
  void SetSize(int points);
  int Height() const { return height_; }
  void SetHeight(int height);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);

  // Copies face, size, colour and style.
  void Assign(const TFont& source);

  // The description for CreateFontIndirectW.
  platform::LOGFONTW LogFont() const;
  // Grows with every change; canvases remake their font handle when it moved.
  std::uint64_t Version() const { return version_; }

 private:
  void Changed() { ++version_; }

  std::wstring name_;
  int height_;
  TColor color_ = clBlack;
  TFontStyles style_ = 0;
  std::uint64_t version_ = 0;
};

// A solid brush: the colour that FillRect uses.
class TBrush {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }

 private:
  TColor color_ = clWhite;
};

}  // namespace vcl
