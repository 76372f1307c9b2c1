#pragma once
// What the libpng decoder offers beyond png.h: the size of an image read from its header, without
// decoding its pixels, so that a picture can be sized now and decoded when it is first drawn.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/core/api.h"

namespace platform {

struct PngSize {
  int width = 0;
  int height = 0;
};

// The image's size when the bytes begin like a PNG file of an image within the limits of png.h
// (signature, header and the chunks before the image data); nullopt otherwise. Only DecodePng
// tells whether the image data is complete.
PLATFORM_API std::optional<PngSize> ReadPngSize(std::span<const std::uint8_t> bytes);

}  // namespace platform
