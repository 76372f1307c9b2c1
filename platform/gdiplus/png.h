#pragma once
// PNG files: decoding into 32-bit blue-green-red-alpha rows (straight alpha, sRGB) and writing
// such rows as a PNG file. Gamma information in a file is honoured; 16-bit samples without it
// count as linear light, as libpng reads them. Every byte of a file is checked by the decoder;
// files of more than kMaxPngSide pixels a side or kMaxPngPixels pixels are refused.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/api.h"

namespace platform {

inline constexpr int kMaxPngSide = 16384;
inline constexpr std::size_t kMaxPngPixels = std::size_t{1} << 26;

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top, 4 * width bytes each, straight alpha
};

// Nullopt when the bytes are not a complete PNG image within the limits.
PLATFORM_API std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> bytes);

// Writes rows of 32-bit pixels (blue, green, red, alpha) as an RGBA PNG file. With
// premultiplied, the colour is divided by alpha first. False when the file cannot be written.
PLATFORM_API bool WritePng(const std::filesystem::path& file, int width, int height,
                           const std::uint8_t* pixels, std::size_t stride, bool premultiplied);

}  // namespace platform
