#pragma once
// Dialog units, as the Windows dialog manager converts them: the base units of a dialog are
// the average character width and the character height of its font, the width measured over
// the 52 letters A-Z and a-z (rounded as ((width / 26) + 1) / 2). A horizontal dialog unit is a
// quarter of the base width, a vertical one an eighth of the base height.
#include "platform/core/api.h"

namespace platform {

struct DialogBaseUnits {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const DialogBaseUnits&, const DialogBaseUnits&) = default;
};

struct PixelRect {
  int x = 0, y = 0, cx = 0, cy = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// alphabet_width: the advance of "ABC...XYZabc...xyz" in pixels; height: ascent + descent.
PLATFORM_API DialogBaseUnits BaseUnitsFromFont(int alphabet_width, int height);
PLATFORM_API PixelRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx,
                                           int cy);
// The character height in pixels of a font of this many points at 96 dots per inch.
PLATFORM_API int PointsToPixels(int points);

inline constexpr char kDialogUnitAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace platform
