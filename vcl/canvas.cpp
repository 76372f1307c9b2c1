/*
 * A canvas makes its context on the first Handle call through the virtual CreateHandle, and each
 * call then runs Prepare, selects the font and sets the text colour again. The font handle is
 * reused while the font's version and the context stay the same; drawing calls end with Changed.
 */
#include "vcl/canvas.h"

#include <algorithm>
#include <climits>

namespace vcl {
namespace {

int Extent(platform::LONG from, platform::LONG to) {
  // The difference is taken in long long: left -1 and right INT_MAX give INT_MAX + 1, which is
  // clamped to INT_MAX.
  return static_cast<int>(
      std::clamp<long long>(static_cast<long long>(to) - from, INT_MIN, INT_MAX));
}

}  // namespace

TCanvas::~TCanvas() = default;

platform::HDC TCanvas::Handle() {
  if (!handle_) {
    handle_ = CreateHandle();
  }
  if (handle_) {
    Prepare(handle_);
    SelectFont(handle_);
    platform::SetTextColor(handle_, static_cast<platform::COLORREF>(font_.Color()) & 0xFFFFFF);
  }
  return handle_;
}

void TCanvas::SetHandle(platform::HDC dc) {
  handle_ = dc;
  // Clearing font_dc_ makes the next Handle create a font and select it into the new context.
  font_dc_ = nullptr;
}

void TCanvas::SelectFont(platform::HDC dc) {
  if (font_handle_ && font_version_ == font_.Version() && font_dc_ == dc) {
    platform::SelectObject(dc, font_handle_.get());
    return;
  }
  const platform::LOGFONTW description = font_.LogFont();
  platform::UniqueFont font(platform::CreateFontIndirectW(&description));
  if (!font) {
    throw EOutOfResources("Cannot create a font");
  }
  platform::SelectObject(dc, font.get());
  font_handle_ = std::move(font);  // the previous handle is no longer selected
  font_version_ = font_.Version();
  font_dc_ = dc;
}

void TCanvas::FillRect(const TRect& rect) {
  platform::HDC dc = Handle();
  if (!dc) {
    return;
  }
  platform::UniqueBrush brush(
      platform::CreateSolidBrush(static_cast<platform::COLORREF>(brush_.Color()) & 0xFFFFFF));
  platform::FillRect(dc, &rect, brush.get());
  Changed();
}

void TCanvas::CopyRect(const TRect& rect, TCanvas& source, const TRect& source_rect) {
  platform::HDC dc = Handle();
  platform::HDC from = source.Handle();
  // Without a context on either side nothing is drawn and Changed is not raised.
  if (!dc || !from) {
    return;
  }
  platform::StretchBlt(dc, rect.left, rect.top, Extent(rect.left, rect.right),
                       Extent(rect.top, rect.bottom), from, source_rect.left, source_rect.top,
                       Extent(source_rect.left, source_rect.right),
                       Extent(source_rect.top, source_rect.bottom), copy_mode_);
  Changed();
}

}  // namespace vcl
