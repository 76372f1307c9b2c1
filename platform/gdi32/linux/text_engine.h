#pragma once
// Faces found with fontconfig and rendered with FreeType, with a cache of rendered glyphs. A
// character that the face lacks is drawn with a fallback face that fontconfig picks for it (same
// size, weight and slant), as Windows links another font for characters a face lacks; only
// when no installed face has it does the face's missing-glyph box stand in.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi32/gdi_text.h"
#include "platform/gdi32/text_layout.h"

namespace platform::gdi {

// Makes the process's fontconfig configuration and FreeType library on a thread of its own
// (once); see PrepareFonts.
void PrepareEngine();
// Returns once the engine that PrepareEngine started making is made (at once when none was
// started).
void WaitForPreparedEngine();

// One rendered glyph: coverage 0..255, rows from the top.
struct Glyph {
  int left = 0;     // from the pen position to the first column
  int top = 0;      // from the baseline up to the first row
  int advance = 0;  // in whole pixels
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> coverage;  // width * rows
};

// A face at one size. Thread-safe; glyphs returned stay valid as long as the font.
class Font final : public text::Metrics {
 public:
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The font a LOGFONTW describes; never null (the default face stands in for a missing one,
  // and a font without any face draws nothing).
  static std::shared_ptr<Font> Resolve(const LOGFONTW& logfont);

  const Glyph& GlyphOf(wchar_t character);
  int Advance(wchar_t character) override;
  int LineHeight() override { return ascent_ + descent_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int pixel_size() const { return pixel_size_; }
  bool underline() const { return underline_; }
  bool strike_out() const { return strike_out_; }
  const std::wstring& family() const { return family_; }

 private:
  struct Face;
  Font() = default;
  // The face that draws a character: the font's own, else a fallback face that has it, else
  // the font's own (its missing-glyph box). Call with mutex_ held.
  Face& FaceFor(wchar_t character);

  std::mutex mutex_;
  std::unique_ptr<Face> face_;
  std::vector<std::unique_ptr<Face>> fallbacks_;
  bool bold_ = false;
  bool italic_ = false;
  std::unordered_map<wchar_t, Glyph> glyphs_;
  std::wstring family_;
  int ascent_ = 0;
  int descent_ = 0;
  int pixel_size_ = 0;
  bool underline_ = false;
  bool strike_out_ = false;
};

}  // namespace platform::gdi
