#pragma once
// Integer arithmetic of the overlay toolkit: 8-bit channels and rectangles whose sums must not
// overflow 32 bits.
#include <algorithm>
#include <climits>

#include "platform/core/types.h"

namespace gs {

// x / 255 rounded down (the remainder dropped) for x up to 255 * 255, without a division.
constexpr unsigned DivideBy255(unsigned x) {
  return ((x + 1) * 257) >> 16;
}

// A 64-bit result brought back into the 32-bit range.
constexpr int Saturate(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

template <class Rect>
constexpr int WidthOf(const Rect& r) {
  return Saturate(static_cast<long long>(r.right) - r.left);
}
template <class Rect>
constexpr int HeightOf(const Rect& r) {
  return Saturate(static_cast<long long>(r.bottom) - r.top);
}

}  // namespace gs
