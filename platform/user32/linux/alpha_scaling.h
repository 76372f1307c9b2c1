#pragma once
// The constant alpha of a layered-window update applied to premultiplied pixels: every byte
// (colour and alpha alike) times scale / 255, exactly rounded.
#include <cstddef>
#include <cstdint>

#include "platform/core/api.h"

namespace platform::winsys {

// to[i] = from[i] * scale / 255 rounded to the nearest integer, for count bytes; scale is at
// most 255. The two ranges must not overlap. Runs in the widest vector registers the processor
// offers, so that scaling a frame costs about as much as copying it.
PLATFORM_API void ScaleBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t count,
                             unsigned scale);

// ScaleBytes over height rows of row_bytes bytes each, the rows stride bytes apart in both
// images: in one run where the rows lie end to end, and as a plain copy at scale 255.
PLATFORM_API void ScaleRows(const std::uint8_t* from, std::uint8_t* to, std::size_t row_bytes,
                            std::size_t from_stride, std::size_t to_stride, int height,
                            unsigned scale);

// The ways ScaleBytes can run, for tests that hold each against the plain loop.
enum class ScalingKernel { kPlain, kSse2, kAvx2, kAvx512 };
PLATFORM_API bool ScalingKernelAvailable(ScalingKernel kernel);
// ScaleBytes with the given kernel; the kernel must be available.
PLATFORM_API void ScaleBytesWith(ScalingKernel kernel, const std::uint8_t* from, std::uint8_t* to,
                                 std::size_t count, unsigned scale);

}  // namespace platform::winsys
