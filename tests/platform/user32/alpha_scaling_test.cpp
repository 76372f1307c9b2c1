// The constant alpha applied to a layered window's pixels: every kernel exactly rounded, at
// every alignment of the destination and every length around the register widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/user32/linux/alpha_scaling.h"

namespace {

using platform::winsys::ScalingKernel;

constexpr ScalingKernel kKernels[] = {ScalingKernel::kPlain, ScalingKernel::kSse2,
                                      ScalingKernel::kAvx2, ScalingKernel::kAvx512};

const char* NameOf(ScalingKernel kernel) {
  switch (kernel) {
    case ScalingKernel::kPlain:
      return "plain";
    case ScalingKernel::kSse2:
      return "sse2";
    case ScalingKernel::kAvx2:
      return "avx2";
    case ScalingKernel::kAvx512:
      return "avx512";
  }
  return "?";
}

// x * scale / 255 to the nearest integer, in plain arithmetic.
std::uint8_t Expected(unsigned x, unsigned scale) {
  return static_cast<std::uint8_t>((x * scale * 2 + 255) / 510);
}

TEST(AlphaScaling, EveryKernelRoundsEveryByteAtEveryScaleExactly) {
  std::vector<std::uint8_t> from(256 * 3);
  for (std::size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<std::uint8_t>(i * 7 + i / 256);  // every value, in changing order
  }
  for (const ScalingKernel kernel : kKernels) {
    if (!platform::winsys::ScalingKernelAvailable(kernel)) {
      continue;
    }
    std::vector<std::uint8_t> to(from.size());
    for (unsigned scale = 0; scale <= 255; ++scale) {
      platform::winsys::ScaleBytesWith(kernel, from.data(), to.data(), from.size(), scale);
      for (std::size_t i = 0; i < from.size(); ++i) {
        ASSERT_EQ(to[i], Expected(from[i], scale))
            << NameOf(kernel) << ": byte " << int{from[i]} << " at scale " << scale;
      }
    }
  }
}

// The kernels align their stores and cover the ends with overlapping registers: no byte before
// or after the range is touched, none inside is missed, whatever the alignment and length.
TEST(AlphaScaling, EveryAlignmentAndLengthIsCoveredExactly) {
  constexpr std::size_t kGuard = 80;
  constexpr std::uint8_t kUntouched = 0xA5;
  std::vector<std::uint8_t> from(400);
  for (std::size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<std::uint8_t>(255 - i * 13);
  }
  for (const ScalingKernel kernel : kKernels) {
    if (!platform::winsys::ScalingKernelAvailable(kernel)) {
      continue;
    }
    for (std::size_t offset = 0; offset < 64; ++offset) {
      for (std::size_t count :
           {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 320}) {
        std::vector<std::uint8_t> buffer(kGuard + offset + count + kGuard, kUntouched);
        std::uint8_t* to = buffer.data() + kGuard + offset;
        platform::winsys::ScaleBytesWith(kernel, from.data() + offset, to, count, 200);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
          const bool inside = i >= kGuard + offset && i < kGuard + offset + count;
          const std::uint8_t want =
              inside ? Expected(from[offset + i - kGuard - offset], 200) : kUntouched;
          ASSERT_EQ(buffer[i], want)
              << NameOf(kernel) << ": offset " << offset << ", count " << count << ", byte " << i;
        }
      }
    }
  }
}

TEST(AlphaScaling, ThePlainLoopIsAlwaysThere) {
  EXPECT_TRUE(platform::winsys::ScalingKernelAvailable(ScalingKernel::kPlain));
  const std::uint8_t from[3] = {255, 128, 1};
  std::uint8_t to[3] = {};
  platform::winsys::ScaleBytes(from, to, 3, 128);
  EXPECT_EQ(to[0], 128);
  EXPECT_EQ(to[1], 64);
  EXPECT_EQ(to[2], 1);
}

// Rows scale as ScaleBytes scales each of them, end to end or with padding between them, and
// the padding of the target is left as it was.
TEST(AlphaScaling, RowsScaleLikeTheirBytesAndLeaveThePaddingAlone) {
  constexpr std::size_t kRow = 20;
  constexpr int kHeight = 3;
  const struct {
    std::size_t from_stride;
    std::size_t to_stride;
    unsigned scale;
  } cases[] = {
      {kRow, kRow, 200}, {kRow, kRow + 12, 200}, {kRow + 4, kRow + 8, 77}, {kRow, kRow + 12, 255}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> from(c.from_stride * kHeight);
    for (std::size_t i = 0; i < from.size(); ++i) {
      from[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    std::vector<std::uint8_t> to(c.to_stride * kHeight, 0xAB);
    platform::winsys::ScaleRows(from.data(), to.data(), kRow, c.from_stride, c.to_stride, kHeight,
                                c.scale);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t expected[kRow];
      platform::winsys::ScaleBytes(from.data() + y * c.from_stride, expected, kRow, c.scale);
      for (std::size_t i = 0; i < c.to_stride; ++i) {
        const std::uint8_t want = i < kRow ? expected[i] : 0xAB;
        ASSERT_EQ(to[y * c.to_stride + i], want)
            << "strides " << c.from_stride << "/" << c.to_stride << ", row " << y << ", byte " << i;
      }
    }
  }
}

}  // namespace
