#pragma once
// Integer arithmetic on 8-bit channels.

namespace gs {

// x / 255 rounded down (the remainder dropped) for x up to 255 * 255, without a division.
constexpr unsigned DivideBy255(unsigned x) {
  return ((x + 1) * 257) >> 16;
}

}  // namespace gs
