// Arbitrary bytes as a picture file: decoding never reads or writes outside a buffer, and an
// image it accepts has the size it claims, within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gdiplus/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = platform::DecodePng(std::span<const std::uint8_t>(data, size));
  if (!image) {
    return 0;
  }
  const std::size_t pixels = static_cast<std::size_t>(image->width) * image->height;
  if (image->width <= 0 || image->height <= 0 || image->width > platform::kMaxPngSide ||
      image->height > platform::kMaxPngSide || pixels > platform::kMaxPngPixels ||
      image->pixels.size() != pixels * 4) {
    std::abort();
  }
  // Touch every byte so that the sanitizers see any that were never written.
  unsigned sum = 0;
  for (const std::uint8_t byte : image->pixels) {
    sum += byte;
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
