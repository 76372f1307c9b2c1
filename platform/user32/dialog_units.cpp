/*
 * Converts font metrics, dialog units and points to pixels, rounding each result to the nearest
 * integer with halves away from zero.
 */
#include "platform/user32/dialog_units.h"

#include <cstdint>

namespace platform {
namespace {

// a * b / c rounded to the nearest integer, halves away from zero (MulDiv).
int ScaleRounded(int a, int b, int c) {
  // A zero divisor yields -1 instead of dividing.
  if (c == 0) {
    return -1;
  }
  // The 64-bit product keeps a * b from overflowing int; e.g. ScaleRounded(7, 6, 4): 42 + 2 = 44,
  // 44 / 4 = 11, so 10.5 rounds to 11.
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = (c < 0 ? -c : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

DialogBaseUnits BaseUnitsFromFont(int alphabet_width, int height) {
  // E.g. an alphabet width of 364: 364 / 26 = 14, then (14 + 1) / 2 = 7 pixels of base width.
  return {((alphabet_width / 26) + 1) / 2, height};
}

PixelRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  return {ScaleRounded(x, units.cx, 4), ScaleRounded(y, units.cy, 8), ScaleRounded(cx, units.cx, 4),
          ScaleRounded(cy, units.cy, 8)};
}

int PointsToPixels(int points) {
  return ScaleRounded(points, 96, 72);
}

}  // namespace platform
