#pragma once
// The objects behind the GDI handles of gdi.h, shared by the Linux implementation files.
#include <pixman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi32/gdi.h"
#include "platform/gdi32/gdi_text.h"

namespace platform {

namespace gdi {

// How the pixels of a bitmap are laid out in memory (little-endian words).
enum class PixelLayout { kNone, kBgra32, kBgr24, kRgb555, kRgb565 };

int BitsPerPixel(PixelLayout layout);
// Rows are padded to four bytes, as in a device-independent bitmap.
std::size_t RowStride(int width, PixelLayout layout);
pixman_format_code_t PixmanFormat(PixelLayout layout);

// A region in device coordinates; owns its pixman region.
class Region {
 public:
  Region() { pixman_region32_init(&region_); }
  explicit Region(const RECT& rect);
  Region(const Region& other);
  Region& operator=(const Region& other);
  ~Region() { pixman_region32_fini(&region_); }

  pixman_region32_t* get() { return &region_; }
  const pixman_region32_t* get() const { return &region_; }
  bool empty() const;
  void Intersect(const RECT& rect);

 private:
  pixman_region32_t region_;
};

class Font;  // text_engine.h

}  // namespace gdi

namespace gdi {
struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
}  // namespace gdi

struct GdiBitmap {
  int width = 0;
  int height = 0;
  gdi::PixelLayout layout = gdi::PixelLayout::kNone;
  std::size_t stride = 0;
  bool dib = true;
  std::unique_ptr<std::uint8_t[], gdi::FreeDeleter> bits;  // calloc: starts as zero
  GdiDc* selected_in = nullptr;
  bool stock = false;
  // Every byte is still zero: nothing has drawn into it and its pixels were never handed out.
  // A blend onto it then is a copy.
  bool known_clear = false;
  // Its pixel pointer was handed out (a DIB section's bits, GetObjectW's bmBits): the owner may
  // write pixels the drawing layer does not see, so it is never known clear again.
  bool pixels_shared = false;

  std::uint8_t* Row(int y) { return bits.get() + static_cast<std::size_t>(y) * stride; }
  const std::uint8_t* Row(int y) const { return bits.get() + static_cast<std::size_t>(y) * stride; }
  bool HasPixels() const { return bits && width > 0 && height > 0; }
};

struct GdiBrush {
  COLORREF color = 0;
};

struct RegionHandle {
  gdi::Region region;
};

struct GdiFont {
  LOGFONTW logfont{};
  std::shared_ptr<gdi::Font> font;  // resolved on first use
  bool stock = false;
};

struct GdiDcState {
  POINT origin{0, 0};
  std::optional<gdi::Region> clip;
  HFONT font = nullptr;
  std::shared_ptr<gdi::Font> font_data;  // keeps the font alive while selected or saved
  COLORREF text_color = 0x000000;
  COLORREF bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
};

struct GdiDc {
  HWND window{};  // GetDC: the window; memory contexts have none
  bool window_dc = false;
  HBITMAP bitmap = nullptr;  // the selected bitmap (the stock bitmap when none)
  GdiDcState state;
  std::vector<GdiDcState> saved;
};

namespace gdi {

// A new bitmap with pixels set to zero; null when the size is out of range or memory short.
HBITMAP NewBitmap(int width, int height, PixelLayout layout, bool dib);

// The 0 x 0 bitmap that a new memory context holds, as GDI's stock bitmap.
HBITMAP StockBitmap();

// The region a drawing call on dc may touch, in device coordinates: the bitmap's bounds,
// intersected with the clip region. Empty when the context has no pixels.
Region DrawableRegion(const GdiDc& dc);
// A logical rectangle moved to device coordinates; saturates instead of overflowing.
RECT ToDevice(const GdiDc& dc, const RECT& logical);

// A pixman image over a bitmap's pixels (no copy); null for a bitmap without pixels.
struct PixmanImageDeleter {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;
PixmanImage WrapBitmap(GdiBitmap& bitmap, pixman_format_code_t format);
PixmanImage WrapBitmap(GdiBitmap& bitmap);

// The pixel value of a colour in a layout (32-bit pixels get alpha 0).
std::uint32_t PackColor(COLORREF color, PixelLayout layout);

// Colour of one pixel as blue, green, red, alpha (alpha 0 where the layout has none).
struct Bgra {
  std::uint8_t b, g, r, a;
};
Bgra ReadPixel(const std::uint8_t* pixel, PixelLayout layout);
void WritePixel(std::uint8_t* pixel, PixelLayout layout, Bgra color);

int Clamp32(long long value);

}  // namespace gdi
}  // namespace platform
