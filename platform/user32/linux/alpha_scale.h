#pragma once
// The constant alpha of a layered window applied in software: every byte of premultiplied
// pixels times alpha / 255, exactly rounded, in vector registers where the processor has them
// (so that scaling a frame costs little more than copying it).
#include <cstddef>
#include <cstdint>

#include "platform/core/api.h"

namespace platform {

// to[i] = round(from[i] * alpha / 255) for count bytes; alpha 255 copies. from and to may be
// the same buffer. Exported for its test.
PLATFORM_API void ScaleBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t count,
                             unsigned alpha);

}  // namespace platform
