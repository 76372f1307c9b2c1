#pragma once
// Text of one font on one X connection, drawn with Xft. A character that the font lacks is
// drawn with a fallback font that fontconfig picks for it (same size and weight), as Windows
// links another font for characters its dialog font lacks. Call with XftLock() held.
#include <X11/Xft/Xft.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::x11 {

struct FontRequest {
  std::wstring face;
  double pixel_size = 12;
  int weight = 400;  // as in a Windows LOGFONT
  bool italic = false;
};

class XftText {
 public:
  static std::unique_ptr<XftText> Open(Display* display, int screen, const FontRequest& request);
  ~XftText();
  XftText(const XftText&) = delete;
  XftText& operator=(const XftText&) = delete;

  int ascent() const { return primary_->ascent; }
  int descent() const { return primary_->descent; }
  int height() const { return primary_->ascent + primary_->descent; }
  int Width(std::wstring_view text);
  void Draw(XftDraw* draw, const XftColor& color, int x, int baseline, std::wstring_view text);

  // Breaks text into lines no wider than width: at "\n" or "\r\n", else at the last space that
  // fits. A word longer than a line is broken between characters when break_words is set,
  // otherwise it runs past the line (and is clipped), as a static control does.
  std::vector<std::wstring> Wrap(std::wstring_view text, int width, bool break_words);

 private:
  XftText(Display* display, int screen, FcPattern* pattern, XftFont* primary);
  XftFont* FontFor(wchar_t c);
  // Calls run(font, piece) for each piece of text that one font draws.
  template <class Run>
  void ForEachRun(std::wstring_view text, Run run);

  Display* display_;
  int screen_;
  FcPattern* pattern_;  // what was asked for, without a character set
  XftFont* primary_;
  std::vector<XftFont*> fallbacks_;
};

}  // namespace platform::x11
