/*
 * Keeps a font description whose setters bump a version counter only on a real change, so canvases
 * can tell when to remake their font handle. Size and Height are two views of one stored value,
 * the negative pixel height, converted at the screen's dots per inch.
 */
#include "vcl/graphics.h"

#include <algorithm>

namespace vcl {

TFont::TFont()
    : name_(platform::kDefaultUiFace),
      height_(platform::PointsToHeight(platform::kDefaultUiPointSize)) {}

void TFont::SetName(std::wstring name) {
  if (name != name_) {
    name_ = std::move(name);
    Changed();
  }
}

int TFont::Size() const {
  // Size = -Height * 72 / 96, rounded to the nearest point.
  const long long scaled = -static_cast<long long>(height_) * 72;
  const long long dpi = platform::kScreenDpi;
  // Rounds half away from zero, because integer division truncates. A height of -11 gives scaled =
  // 792, and (792 + 48) / 96 = 8 points; a positive height gives a negative size, rounded
  // downward.
  return static_cast<int>(scaled >= 0 ? (scaled + dpi / 2) / dpi : (scaled - dpi / 2) / dpi);
}

void TFont::SetSize(int points) {
  SetHeight(platform::PointsToHeight(points));
}

void TFont::SetHeight(int height) {
  if (height != height_) {
    height_ = height;
    Changed();
  }
}

void TFont::SetColor(TColor color) {
  if (color != color_) {
    color_ = color;
    Changed();
  }
}

void TFont::SetStyle(TFontStyles style) {
  if (style != style_) {
    style_ = style;
    Changed();
  }
}

void TFont::Assign(const TFont& source) {
  // Self-assignment returns early, so it does not count as a change.
  if (&source == this) {
    return;
  }
  name_ = source.name_;
  height_ = source.height_;
  color_ = source.color_;
  style_ = source.style_;
  // Unlike the setters, Assign always bumps the version, even when the source already matches.
  Changed();
}

platform::LOGFONTW TFont::LogFont() const {
  platform::LOGFONTW font{};
  font.lfHeight = height_;
  font.lfWeight = (style_ & fsBold) ? platform::FW_BOLD : platform::FW_NORMAL;
  font.lfItalic = (style_ & fsItalic) ? 1 : 0;
  font.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
  font.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
  // The face name is cut to LF_FACESIZE - 1 characters, so the zero-initialised array keeps its
  // terminating NUL.
  const std::size_t length = std::min<std::size_t>(name_.size(), platform::LF_FACESIZE - 1);
  std::copy_n(name_.data(), length, font.lfFaceName);
  return font;
}

}  // namespace vcl
