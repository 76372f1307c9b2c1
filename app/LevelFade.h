#pragma once
// The timing of a level display: the overlay fades in over 300 ms, stays for 3000 ms and fades
// out over 300 ms, timed by the tick count alone. The alphas follow an ease curve,
//   e(t) = 0.5 - 0.5 * cos(3.141592 * t),  t = elapsed / 300,
// in double precision with that constant rather than a more precise pi. The fade-out runs 1.2 times
// faster than the curve, so the overlay is fully transparent from about 220 ms on and the remaining
// frames present alpha 0.
#include <cmath>
#include <cstdint>

#include "platform/core/types.h"

namespace skyramp {

inline constexpr platform::DWORD kFadeInTime = 300;
inline constexpr platform::DWORD kHoldTime = 3000;
inline constexpr platform::DWORD kFadeOutTime = 300;

// Elapsed milliseconds since start on the tick counter, which wraps at 2^32: unsigned
// subtraction is the difference modulo 2^32, so a wrap during a display changes nothing.
inline platform::DWORD TicksSince(platform::DWORD start, platform::DWORD now) {
  return now - start;
}

inline double FadeEase(platform::DWORD elapsed, platform::DWORD duration) {
  const double t = static_cast<double>(elapsed) / static_cast<double>(duration);
  return 0.5 - 0.5 * std::cos(3.141592 * t);
}

// The paced loops draw at most one frame per refresh interval of the monitor: that interval in
// whole milliseconds, rounded up. A rate that cannot be read (0, or 1 for the hardware's
// default, as Windows answers) or that is beyond reason counts as 60 Hz.
inline constexpr int kDefaultRefreshRate = 60;
inline platform::DWORD FrameInterval(int refresh_rate) {
  if (refresh_rate <= 1 || refresh_rate > 1000) {
    refresh_rate = kDefaultRefreshRate;
  }
  const auto rate = static_cast<platform::DWORD>(refresh_rate);
  return (1000 + rate - 1) / rate;
}

// How long a paced loop may wait before its next pass: until its next frame is due (none:
// kNoFrame) or its phase ends, whichever comes first; 0 when either is already due. Both are
// measured on the tick count modulo 2^32, so a clock that jumps back reads as a long time
// passed and the loop ends on the tick-count rule at its next pass.
inline constexpr platform::DWORD kNoFrame = 0xFFFFFFFF;
inline platform::DWORD PassWait(platform::DWORD since_frame, platform::DWORD interval,
                                platform::DWORD elapsed, platform::DWORD duration) {
  platform::DWORD wait = elapsed >= duration ? 0 : duration - elapsed;
  if (interval != kNoFrame) {
    const platform::DWORD frame = since_frame >= interval ? 0 : interval - since_frame;
    if (frame < wait) {
      wait = frame;
    }
  }
  return wait;
}

// The whole-window alpha of a fade-in frame, truncated toward zero.
inline std::uint8_t FadeInAlpha(platform::DWORD elapsed) {
  return static_cast<std::uint8_t>(FadeEase(elapsed, kFadeInTime) * 255);
}

// The whole-window alpha of a fade-out frame, truncated toward zero.
inline std::uint8_t FadeOutAlpha(platform::DWORD elapsed) {
  double faded = 1.2 * FadeEase(elapsed, kFadeOutTime);
  if (faded > 1) {
    faded = 1;
  }
  return static_cast<std::uint8_t>((1 - faded) * 255);
}

}  // namespace skyramp
