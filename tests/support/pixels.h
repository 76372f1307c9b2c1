#pragma once
// Small helpers for tests that look at single pixels of bitmaps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>

#include "vcl/bitmap.h"

// Tests that pin down the platform's own GDI and GDI+ (its refusals, raster operations, error
// codes, fonts, PNG decoding) where the Linux platform draws; on Windows the system's own serve
// and decide these cases themselves (Wine's differ from Windows' in some of them).
#if defined(_WIN32)
#define SKIP_WHERE_THE_SYSTEM_DRAWS() GTEST_SKIP() << "the system's own GDI decides this case"
#else
#define SKIP_WHERE_THE_SYSTEM_DRAWS() static_cast<void>(0)
#endif

namespace overlay_test {

// Blue, green, red, alpha.
struct Px {
  int b, g, r, a;
  friend bool operator==(const Px&, const Px&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Px& p) {
    return out << "(" << p.b << ", " << p.g << ", " << p.r << ", " << p.a << ")";
  }
};

inline int BytesPerPixel(const vcl::TBitmap& bitmap) {
  return bitmap.PixelFormat() == vcl::pf24bit                                           ? 3
         : bitmap.PixelFormat() == vcl::pf15bit || bitmap.PixelFormat() == vcl::pf16bit ? 2
                                                                                        : 4;
}

inline Px Get(const vcl::TBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.ScanLine(y) + x * BytesPerPixel(bitmap);
  if (BytesPerPixel(bitmap) == 2) {  // 5-5-5 or 5-6-5, widened as the platform widens them
    const unsigned v = p[0] | (p[1] << 8);
    const auto five = [](unsigned c) { return static_cast<int>((c << 3) | (c >> 2)); };
    if (bitmap.PixelFormat() == vcl::pf16bit) {
      const unsigned g = (v >> 5) & 0x3F;
      return {five(v & 0x1F), static_cast<int>((g << 2) | (g >> 4)), five(v >> 11), -1};
    }
    return {five(v & 0x1F), five((v >> 5) & 0x1F), five((v >> 10) & 0x1F), -1};
  }
  return {p[0], p[1], p[2], BytesPerPixel(bitmap) == 4 ? p[3] : -1};
}

inline void Set(vcl::TBitmap& bitmap, int x, int y, Px px) {
  std::uint8_t* p = bitmap.ScanLine(y) + x * BytesPerPixel(bitmap);
  if (BytesPerPixel(bitmap) == 2) {
    const bool six = bitmap.PixelFormat() == vcl::pf16bit;
    const unsigned v = six ? ((px.r >> 3) << 11) | ((px.g >> 2) << 5) | (px.b >> 3)
                           : ((px.r >> 3) << 10) | ((px.g >> 3) << 5) | (px.b >> 3);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    return;
  }
  p[0] = static_cast<std::uint8_t>(px.b);
  p[1] = static_cast<std::uint8_t>(px.g);
  p[2] = static_cast<std::uint8_t>(px.r);
  if (BytesPerPixel(bitmap) == 4) {
    p[3] = static_cast<std::uint8_t>(px.a);
  }
}

inline void FillAll(vcl::TBitmap& bitmap, Px px) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      Set(bitmap, x, y, px);
    }
  }
}

// A bitmap of a format and size with every pixel set to px.
inline void Make(vcl::TBitmap& bitmap, vcl::TPixelFormat format, int width, int height, Px px) {
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  FillAll(bitmap, px);
}

// How many pixels differ from px.
inline int CountOther(const vcl::TBitmap& bitmap, Px px) {
  int count = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      count += Get(bitmap, x, y) == px ? 0 : 1;
    }
  }
  return count;
}

}  // namespace overlay_test
