#pragma once
// Points, sizes and rectangles of the system's 32-bit Windows world. Right and bottom of a
// rectangle are exclusive.
#include "platform/types.h"

namespace platform {

struct POINT {
  LONG x;
  LONG y;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx;
  LONG cy;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
  friend bool operator==(const RECT&, const RECT&) = default;
};

}  // namespace platform
