// Bitmaps, drawing contexts, regions and brushes.
#include "platform/gdi32/linux/gdi_objects.h"

#include "platform/user32/window_system.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {
namespace gdi {
namespace {

// The largest bitmap that is created: beyond it creation fails as for a lack of memory.
constexpr int kMaxSide = 1 << 16;
// The byte limit is reached before the side limit: 65536 squared at 4 bytes would be 16 GiB, while
// 16384x16384 at 32 bits is exactly the 1 GiB allowed.
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

// Red, green and blue masks in the order of a BI_BITFIELDS colour table.
constexpr DWORD kMask565[3] = {0xF800, 0x07E0, 0x001F};
constexpr DWORD kMask555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr DWORD kMask888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// Reads exactly three entries from each array.
bool SameMasks(const DWORD* a, const DWORD* b) {
  return std::equal(a, a + 3, b);
}

// A BI_RGB 16-bit header means 5-5-5. BI_BITFIELDS is accepted only with one of the three exact
// mask sets, and 8-8-8 at 32 bits is the same layout as BI_RGB 32. Any other combination yields
// nullopt, and CreateDIBSection fails.
std::optional<PixelLayout> LayoutOf(const BITMAPINFO& info) {
  const BITMAPINFOHEADER& h = info.bmiHeader;
  if (h.biCompression == BI_RGB) {
    switch (h.biBitCount) {
      case 16:
        return PixelLayout::kRgb555;
      case 24:
        return PixelLayout::kBgr24;
      case 32:
        return PixelLayout::kBgra32;
      default:
        return std::nullopt;
    }
  }
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount == 16 && SameMasks(info.bmiColors, kMask565)) {
      return PixelLayout::kRgb565;
    }
    if (h.biBitCount == 16 && SameMasks(info.bmiColors, kMask555)) {
      return PixelLayout::kRgb555;
    }
    if (h.biBitCount == 32 && SameMasks(info.bmiColors, kMask888)) {
      return PixelLayout::kBgra32;
    }
  }
  return std::nullopt;
}

}  // namespace

// The caller owns the returned bitmap. Each side must be 1 to 65536. stride*height is computed in
// size_t and stays below 2^35, so the byte check cannot be fooled by overflow. calloc zeroes the
// pixels, which is why known_clear starts true.
HBITMAP NewBitmap(int width, int height, PixelLayout layout, bool dib) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    return nullptr;
  }
  const std::size_t stride = RowStride(width, layout);
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (bytes > kMaxBytes) {
    return nullptr;
  }
  auto* raw = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (!raw) {
    return nullptr;
  }
  auto bitmap = std::make_unique<GdiBitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->layout = layout;
  bitmap->stride = stride;
  bitmap->dib = dib;
  bitmap->bits.reset(raw);
  bitmap->known_clear = true;
  return bitmap.release();
}

namespace {

// Swaps the coordinates so that left <= right and top <= bottom: (10,5,2,8) becomes {2,5,10,8}.
RECT Normalized(int left, int top, int right, int bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
}

// Zero boxes mean NULLREGION, one means SIMPLEREGION, more mean COMPLEXREGION.
int RegionType(const pixman_region32_t* region) {
  const int count = pixman_region32_n_rects(region);
  return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// kNone counts as 1 bit, so RowStride still yields a positive row size for it.
int BitsPerPixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kBgra32:
      return 32;
    case PixelLayout::kBgr24:
      return 24;
    case PixelLayout::kRgb555:
    case PixelLayout::kRgb565:
      return 16;
    case PixelLayout::kNone:
      break;
  }
  return 1;
}

// Rounds each row up to whole 32-bit words: width 3 at 24 bits is 72 bits, rounded to 96 bits, 12
// bytes; a negative width gives 0.
std::size_t RowStride(int width, PixelLayout layout) {
  const std::size_t bits =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(BitsPerPixel(layout));
  return ((bits + 31) / 32) * 4;
}

// Pixman names channels from the high bit of a little-endian word, so a8r8g8b8 lies in memory as
// B, G, R, A, matching kBgra32. A missing layout falls back to the 32-bit format.
pixman_format_code_t PixmanFormat(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kBgra32:
      return PIXMAN_a8r8g8b8;
    case PixelLayout::kBgr24:
      return PIXMAN_r8g8b8;
    case PixelLayout::kRgb555:
      return PIXMAN_x1r5g5b5;
    case PixelLayout::kRgb565:
      return PIXMAN_r5g6b5;
    case PixelLayout::kNone:
      break;
  }
  return PIXMAN_a8r8g8b8;
}

// A rectangle with no width or height gives an empty region; otherwise both sizes are positive and
// pass as unsigned.
Region::Region(const RECT& rect) {
  if (rect.right > rect.left && rect.bottom > rect.top) {
    pixman_region32_init_rect(&region_, rect.left, rect.top,
                              static_cast<unsigned>(rect.right - rect.left),
                              static_cast<unsigned>(rect.bottom - rect.top));
  } else {
    pixman_region32_init(&region_);
  }
}

// pixman_region32_copy needs an initialised destination, hence the init first.
Region::Region(const Region& other) {
  pixman_region32_init(&region_);
  pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(other.get()));
}

Region& Region::operator=(const Region& other) {
  if (this != &other) {
    pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(other.get()));
  }
  return *this;
}

// pixman takes non-const pointers even for reads, hence the const_cast.
bool Region::empty() const {
  return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region_));
}

// An empty or inverted rectangle empties the region instead of being passed to pixman.
void Region::Intersect(const RECT& rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    pixman_region32_clear(&region_);
    return;
  }
  pixman_region32_intersect_rect(&region_, &region_, rect.left, rect.top,
                                 static_cast<unsigned>(rect.right - rect.left),
                                 static_cast<unsigned>(rect.bottom - rect.top));
}

// One pixel-less bitmap shared by every new memory context. Because of its stock flag, selected_in
// is never set on it and DeleteObject leaves it alive.
HBITMAP StockBitmap() {
  static GdiBitmap* const stock = [] {
    auto* bitmap = new GdiBitmap();  // lives as long as the process, as GDI's stock objects
    bitmap->stock = true;
    return bitmap;
  }();
  return stock;
}

// Saturates: 3000000000 becomes 2147483647.
int Clamp32(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Adds the viewport origin in 64 bits and clamps each edge.
RECT ToDevice(const GdiDc& dc, const RECT& logical) {
  const long long x = dc.state.origin.x;
  const long long y = dc.state.origin.y;
  return {Clamp32(logical.left + x), Clamp32(logical.top + y), Clamp32(logical.right + x),
          Clamp32(logical.bottom + y)};
}

// Works in device coordinates: the bitmap's bounds, cut by the clip region, which is kept in
// device coordinates and not moved by the origin. Empty when there is no bitmap or it has no
// pixels.
Region DrawableRegion(const GdiDc& dc) {
  if (!dc.bitmap || !dc.bitmap->HasPixels()) {
    return Region();
  }
  Region region(RECT{0, 0, dc.bitmap->width, dc.bitmap->height});
  if (dc.state.clip) {
    pixman_region32_intersect(region.get(), region.get(),
                              const_cast<pixman_region32_t*>(dc.state.clip->get()));
  }
  return region;
}

// The pixman image points into the bitmap's own memory, so it must not outlive the bitmap; null
// when there are no pixels.
PixmanImage WrapBitmap(GdiBitmap& bitmap, pixman_format_code_t format) {
  if (!bitmap.HasPixels()) {
    return nullptr;
  }
  return PixmanImage(pixman_image_create_bits_no_clear(
      format, bitmap.width, bitmap.height, reinterpret_cast<std::uint32_t*>(bitmap.bits.get()),
      static_cast<int>(bitmap.stride)));
}

PixmanImage WrapBitmap(GdiBitmap& bitmap) {
  return WrapBitmap(bitmap, PixmanFormat(bitmap.layout));
}

// A COLORREF has red in its low byte. The 32- and 24-bit result 0x00RRGGBB lies in memory as B, G,
// R with alpha 0. The 16-bit forms keep the top bits: RGB(255,128,0) packs to 0xFC00 in 5-6-5 and
// 0x7E00 in 5-5-5.
std::uint32_t PackColor(COLORREF color, PixelLayout layout) {
  const std::uint32_t r = GetRValue(color);
  const std::uint32_t g = GetGValue(color);
  const std::uint32_t b = GetBValue(color);
  switch (layout) {
    case PixelLayout::kBgra32:
    case PixelLayout::kBgr24:
      return (r << 16) | (g << 8) | b;
    case PixelLayout::kRgb555:
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelLayout::kRgb565:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelLayout::kNone:
      break;
  }
  return 0;
}

namespace {
// Repeats the high bits in the low ones so the full range maps to 0..255: 31 gives 255 and 16
// gives 132. Expand6 maps 63 to 255.
std::uint8_t Expand5(std::uint32_t v) {
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
std::uint8_t Expand6(std::uint32_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
}  // namespace

// 16-bit pixels are read little-endian; every layout without alpha yields alpha 0.
Bgra ReadPixel(const std::uint8_t* p, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kBgra32:
      return {p[0], p[1], p[2], p[3]};
    case PixelLayout::kBgr24:
      return {p[0], p[1], p[2], 0};
    case PixelLayout::kRgb555: {
      const std::uint32_t v = p[0] | (p[1] << 8);
      return {Expand5(v & 0x1F), Expand5((v >> 5) & 0x1F), Expand5((v >> 10) & 0x1F), 0};
    }
    case PixelLayout::kRgb565: {
      const std::uint32_t v = p[0] | (p[1] << 8);
      return {Expand5(v & 0x1F), Expand6((v >> 5) & 0x3F), Expand5((v >> 11) & 0x1F), 0};
    }
    case PixelLayout::kNone:
      break;
  }
  return {0, 0, 0, 0};
}

// Alpha is stored only for 32-bit pixels. 16-bit pixels are repacked through PackColor, which
// drops the low bits of each channel.
void WritePixel(std::uint8_t* p, PixelLayout layout, Bgra c) {
  switch (layout) {
    case PixelLayout::kBgra32:
      p[3] = c.a;
      [[fallthrough]];
    case PixelLayout::kBgr24:
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      return;
    case PixelLayout::kRgb555:
    case PixelLayout::kRgb565: {
      const std::uint32_t v = PackColor(RGB(c.r, c.g, c.b), layout);
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      return;
    }
    case PixelLayout::kNone:
      return;
  }
}

}  // namespace gdi

using gdi::PixelLayout;

// Only top-down DIBs (negative height) with DIB_RGB_COLORS are made; LONG's minimum is refused
// because negating it overflows. *bits is nulled first, so a failure leaves it null. Handing out
// the pixel pointer drops known_clear and marks the pixels shared, since the caller may write them
// directly.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
  if (bits) {
    *bits = nullptr;
  }
  if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biHeight >= 0 ||
      info->bmiHeader.biHeight == std::numeric_limits<LONG>::min()) {
    return nullptr;
  }
  const std::optional<PixelLayout> layout = gdi::LayoutOf(*info);
  if (!layout) {
    return nullptr;
  }
  HBITMAP bitmap =
      gdi::NewBitmap(info->bmiHeader.biWidth, -info->bmiHeader.biHeight, *layout, true);
  if (bitmap && bits) {
    *bits = bitmap->bits.get();
    bitmap->known_clear = false;
    bitmap->pixels_shared = true;
  }
  return bitmap;
}

// Always 32-bit, whatever the context. Not a DIB, so GetObjectW reports no pixel pointer for it.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return gdi::NewBitmap(width, height, PixelLayout::kBgra32, false);
}

// Fills a BITMAP, or a whole DIBSECTION when the buffer is big enough and the bitmap is a DIB, and
// returns the bytes written. Only 5-6-5 is reported as BI_BITFIELDS; 5-5-5 is BI_RGB's 16-bit
// default.
int GetObjectW(HBITMAP bitmap, int size, void* buffer) {
  if (!bitmap || !buffer || size < static_cast<int>(sizeof(BITMAP))) {
    return 0;
  }
  DIBSECTION record{};
  record.dsBm.bmWidth = bitmap->width;
  record.dsBm.bmHeight = bitmap->height;
  record.dsBm.bmWidthBytes = static_cast<LONG>(bitmap->stride);
  record.dsBm.bmPlanes = 1;
  record.dsBm.bmBitsPixel = static_cast<WORD>(gdi::BitsPerPixel(bitmap->layout));
  record.dsBm.bmBits = bitmap->dib ? bitmap->bits.get() : nullptr;
  if (record.dsBm.bmBits) {
    bitmap->known_clear = false;  // the caller may write the pixels
    bitmap->pixels_shared = true;
  }
  if (!bitmap->dib || bitmap->stock || size < static_cast<int>(sizeof(DIBSECTION))) {
    std::memcpy(buffer, &record.dsBm, sizeof(BITMAP));
    return sizeof(BITMAP);
  }
  BITMAPINFOHEADER& header = record.dsBmih;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = bitmap->width;
  header.biHeight = -bitmap->height;
  header.biPlanes = 1;
  header.biBitCount = record.dsBm.bmBitsPixel;
  header.biSizeImage =
      static_cast<DWORD>(bitmap->stride * static_cast<std::size_t>(bitmap->height));
  const bool bitfields = bitmap->layout == PixelLayout::kRgb565;
  header.biCompression = bitfields ? BI_BITFIELDS : BI_RGB;
  if (bitfields) {
    std::copy_n(gdi::kMask565, 3, record.dsBitfields);
  }
  std::memcpy(buffer, &record, sizeof record);
  return sizeof record;
}

bool IsDibSection(HBITMAP bitmap) {
  return bitmap && !bitmap->stock && bitmap->dib;
}

// Fails while the bitmap is selected into a context. For the stock bitmap it returns TRUE without
// freeing it.
BOOL DeleteObject(HBITMAP bitmap) {
  if (!bitmap || bitmap->selected_in) {
    return FALSE;
  }
  if (!bitmap->stock) {
    delete bitmap;
  }
  return TRUE;
}

BOOL DeleteObject(HBRUSH brush) {
  if (!brush) {
    return FALSE;
  }
  delete brush;
  return TRUE;
}

BOOL DeleteObject(HRGN region) {
  if (!region) {
    return FALSE;
  }
  delete region;
  return TRUE;
}

// The argument is ignored. The new context holds the stock bitmap, so it has nothing to draw on
// until a bitmap is selected.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<GdiDc>();
  dc->bitmap = gdi::StockBitmap();
  SelectObject(dc.get(), DefaultGuiFont());
  return dc.release();
}

// Unmarks the selected bitmap, so that it can be deleted or selected elsewhere; the bitmap itself
// is not freed.
BOOL DeleteDC(HDC dc) {
  if (!dc) {
    return FALSE;
  }
  if (dc->bitmap && !dc->bitmap->stock) {
    dc->bitmap->selected_in = nullptr;
  }
  delete dc;
  return TRUE;
}

// Only VREFRESH is answered, from the window system; every other index gives 0.
int GetDeviceCaps(HDC, int index) {
  return index == VREFRESH ? CurrentWindowSystem().RefreshRate() : 0;
}

// Each call makes a new context, which ReleaseDC frees. Its window_dc flag makes HasSurface false,
// so fills and blits on it draw nothing.
HDC GetDC(HWND window) {
  auto dc = std::make_unique<GdiDc>();
  dc->window = window;
  dc->window_dc = true;
  SelectObject(dc.get(), DefaultGuiFont());
  return dc.release();
}

// Frees only a window context released with the window it was got for; otherwise returns 0 and
// frees nothing.
int ReleaseDC(HWND window, HDC dc) {
  if (!dc || !dc->window_dc || dc->window != window) {
    return 0;
  }
  delete dc;
  return 1;
}

// Fails for window contexts and for a bitmap selected into another context. Reselecting into the
// same context works, because previous is unmarked and then marked again. The returned previous
// bitmap lets the caller select it back, as ScopedSelect does.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  if (!dc || !bitmap || dc->window_dc) {
    return nullptr;
  }
  if (!bitmap->stock && bitmap->selected_in && bitmap->selected_in != dc) {
    return nullptr;
  }
  HBITMAP previous = dc->bitmap;
  if (previous && !previous->stock) {
    previous->selected_in = nullptr;
  }
  dc->bitmap = bitmap;
  if (!bitmap->stock) {
    bitmap->selected_in = dc;
  }
  return previous;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  if (!dc || !origin) {
    return FALSE;
  }
  *origin = dc->state.origin;
  return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) {
    return FALSE;
  }
  if (previous) {
    *previous = dc->state.origin;
  }
  dc->state.origin = {x, y};
  return TRUE;
}

// Pushes a copy of the state and returns the new depth, 1 after the first save.
int SaveDC(HDC dc) {
  if (!dc) {
    return 0;
  }
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

// A negative level counts back from the newest save: with 3 saves, -1 means level 3 and -3 means
// level 1. Level n is restored and removed together with every later save; 0 fails.
BOOL RestoreDC(HDC dc, int saved) {
  if (!dc || dc->saved.empty()) {
    return FALSE;
  }
  const int count = static_cast<int>(dc->saved.size());
  const int level = saved < 0 ? count + 1 + saved : saved;
  if (level < 1 || level > count) {
    return FALSE;
  }
  dc->state = std::move(dc->saved[static_cast<std::size_t>(level - 1)]);
  dc->saved.resize(static_cast<std::size_t>(level - 1));
  return TRUE;
}

// Normalised, so swapped corners give the same region; a zero width gives an empty one.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto region = std::make_unique<RegionHandle>();
  region->region = gdi::Region(gdi::Normalized(left, top, right, bottom));
  return region.release();
}

// source2 may be null only for RGN_COPY. XOR is built as the union minus the intersection, using
// two temporaries. Returns the type of the result.
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  if (!destination || !source1 || (mode != RGN_COPY && !source2)) {
    return RGN_ERROR;
  }
  pixman_region32_t* d = destination->region.get();
  pixman_region32_t* a = source1->region.get();
  pixman_region32_t* b = source2 ? source2->region.get() : nullptr;
  switch (mode) {
    case RGN_AND:
      pixman_region32_intersect(d, a, b);
      break;
    case RGN_OR:
      pixman_region32_union(d, a, b);
      break;
    case RGN_DIFF:
      pixman_region32_subtract(d, a, b);
      break;
    case RGN_XOR: {
      gdi::Region both;
      gdi::Region either;
      pixman_region32_intersect(both.get(), a, b);
      pixman_region32_union(either.get(), a, b);
      pixman_region32_subtract(d, either.get(), both.get());
      break;
    }
    case RGN_COPY:
      pixman_region32_copy(d, a);
      break;
    default:
      return RGN_ERROR;
  }
  return gdi::RegionType(d);
}

// An empty region reports the zero rectangle instead of pixman's extents.
int GetRgnBox(HRGN region, RECT* box) {
  if (!region || !box) {
    return RGN_ERROR;
  }
  const pixman_box32_t* extents = pixman_region32_extents(region->region.get());
  if (region->region.empty()) {
    *box = {0, 0, 0, 0};
  } else {
    *box = {extents->x1, extents->y1, extents->x2, extents->y2};
  }
  return gdi::RegionType(region->region.get());
}

// Pixman boxes exclude their right and bottom edges, so a point on them is outside.
BOOL PtInRegion(HRGN region, int x, int y) {
  return region && pixman_region32_contains_point(region->region.get(), x, y, nullptr);
}

// Returns -1 on a null argument, 0 when there is no clip (the region is left unchanged), and 1
// after copying the clip.
int GetClipRgn(HDC dc, HRGN region) {
  if (!dc || !region) {
    return -1;
  }
  if (!dc->state.clip) {
    return 0;
  }
  region->region = *dc->state.clip;
  return 1;
}

// The region is copied, so its handle may be deleted afterwards. Null removes the clip and reports
// SIMPLEREGION.
int SelectClipRgn(HDC dc, HRGN region) {
  if (!dc) {
    return RGN_ERROR;
  }
  if (!region) {
    dc->state.clip.reset();
    return SIMPLEREGION;
  }
  dc->state.clip = region->region;
  return gdi::RegionType(dc->state.clip->get());
}

// The drawable region's extents are turned back into logical coordinates by subtracting the
// origin: with origin (10,0) and drawable {0,0,100,50} the box is {-10,0,90,50}.
int GetClipBox(HDC dc, RECT* box) {
  if (!dc || !box) {
    return RGN_ERROR;
  }
  gdi::Region drawable = gdi::DrawableRegion(*dc);
  if (drawable.empty()) {
    *box = {0, 0, 0, 0};
    return NULLREGION;
  }
  const pixman_box32_t* e = pixman_region32_extents(drawable.get());
  const POINT o = dc->state.origin;
  *box = {gdi::Clamp32(static_cast<long long>(e->x1) - o.x),
          gdi::Clamp32(static_cast<long long>(e->y1) - o.y),
          gdi::Clamp32(static_cast<long long>(e->x2) - o.x),
          gdi::Clamp32(static_cast<long long>(e->y2) - o.y)};
  return gdi::RegionType(drawable.get());
}

// The top byte is masked off, so only the red, green and blue bytes remain.
HBRUSH CreateSolidBrush(COLORREF color) {
  auto brush = std::make_unique<GdiBrush>();
  brush->color = color & 0x00FFFFFF;
  return brush.release();
}

}  // namespace platform
