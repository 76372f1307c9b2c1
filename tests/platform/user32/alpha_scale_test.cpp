// The constant alpha applied in software (the X11 window image without RENDER, the Wayland
// overlay): every byte exactly rounded, in the vector code and in its tail alike.
#include "platform/user32/linux/alpha_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ScaleBytes, EveryByteIsExactlyRoundedAtEveryAlpha) {
  // 1027 bytes: 32-byte and 16-byte blocks and a tail; every byte value occurs.
  std::vector<std::uint8_t> from(1027);
  for (std::size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }
  std::vector<std::uint8_t> to(from.size());
  for (unsigned alpha = 0; alpha <= 255; ++alpha) {
    platform::ScaleBytes(from.data(), to.data(), to.size(), alpha);
    for (std::size_t i = 0; i < from.size(); ++i) {
      ASSERT_EQ(to[i], (from[i] * alpha + 127) / 255)
          << "byte " << int{from[i]} << " alpha " << alpha;
    }
  }
}

TEST(ScaleBytes, ScalesInPlace) {
  std::vector<std::uint8_t> bytes(100, 200);
  platform::ScaleBytes(bytes.data(), bytes.data(), bytes.size(), 128);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(100, 100));
  platform::ScaleBytes(bytes.data(), bytes.data(), bytes.size(), 255);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(100, 100));
}

}  // namespace
