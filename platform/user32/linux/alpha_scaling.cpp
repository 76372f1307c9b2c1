/*
 * Scales bytes by scale / 255 with exact rounding through one of four kernels: a scalar loop, and
 * SSE2, AVX2 and AVX-512BW loops that do the same arithmetic on 16-bit lanes. ScaleBytes picks the
 * widest kernel the processor reports at its first call and keeps it. ScaleBytesWith runs a chosen
 * kernel, and ScalingKernelAvailable says which kernels can run. ScaleRows drives ScaleBytes over
 * an image.
 */
#include "platform/user32/linux/alpha_scaling.h"

#include <cstring>

#if defined(__x86_64__)
#define SKYRAMP_SCALING_X86 1
#include <immintrin.h>
#else
#define SKYRAMP_SCALING_X86 0
#endif

namespace platform::winsys {
namespace {

// With v = x * scale + 128, (v * 257) >> 16 is the exactly rounded x * scale / 255 for 8-bit
// x and scale (there are no ties: 255 is odd).
void ScalePlain(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
  for (std::size_t i = 0; i < count; ++i) {
    // Example: x 1, scale 128 gives v 256, and 256 * 257 = 65792 shifted by 16 is 1, the rounded
    // 0.502 of 128 / 255.
    const unsigned v = from[i] * scale + 128;
    to[i] = static_cast<std::uint8_t>((v * 257) >> 16);
  }
}

#if SKYRAMP_SCALING_X86
// The vector kernels walk the bytes alike: their stores are aligned to the register width (a
// store split over two cache lines costs more than the arithmetic); a first register written
// unaligned covers the bytes before the first aligned one, and a last one the bytes after the
// last. These overlap their neighbours, and bytes written twice get the same value twice, as
// source and destination do not overlap. Ranges shorter than a register take the plain loop.
struct Walk {
  bool head = false;      // one unaligned register at 0
  std::size_t first = 0;  // the first aligned register
  bool tail = false;      // one unaligned register at count - width
};
// Width must be a power of two and count at least width, which every caller checks first, so first
// stays below count. Example: with to 5 bytes past a 16-byte boundary and count 40, misalignment
// is 5 and the head covers 0 to 15. The aligned stores start at 11 and cover 11 to 26. As 29 % 16
// is 13, the tail covers 24 to 39.
Walk PlanWalk(const std::uint8_t* to, std::size_t count, std::size_t width) {
  Walk walk;
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(to) & (width - 1);
  if (misalignment != 0) {
    walk.head = true;
    walk.first = width - misalignment;
  }
  walk.tail = (count - walk.first) % width != 0;
  return walk;
}

__m128i ScaleBlockSse2(__m128i x, __m128i scale) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  const __m128i m257 = _mm_set1_epi16(257);
  // At most 255 * 255 + 128 = 65153, each widened lane fits in unsigned 16 bits; the high half of
  // its product with 257 is the scalar shift by 16, and pack never saturates because every result
  // is at most 255.
  const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), scale), half);
  const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), scale), half);
  return _mm_packus_epi16(_mm_mulhi_epu16(lo, m257), _mm_mulhi_epu16(hi, m257));
}

void ScaleSse2(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
  constexpr std::size_t kWidth = 16;
  if (count < kWidth) {
    ScalePlain(from, to, count, scale);
    return;
  }
  const __m128i s = _mm_set1_epi16(static_cast<short>(scale));
  // Loads are unaligned, since the walk aligns only the destination.
  const auto at = [&](std::size_t i) {
    return ScaleBlockSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), s);
  };
  const Walk walk = PlanWalk(to, count, kWidth);
  if (walk.head) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), at(0));
  }
  std::size_t i = walk.first;
  for (; i + kWidth <= count; i += kWidth) {
    // The aligned store needs to + i on a 16-byte boundary, which starting at walk.first keeps for
    // every step.
    _mm_store_si128(reinterpret_cast<__m128i*>(to + i), at(i));
  }
  if (walk.tail) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - kWidth), at(count - kWidth));
  }
}

[[gnu::target("avx2")]] __m256i ScaleBlockAvx2(__m256i x, __m256i scale) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i m257 = _mm256_set1_epi16(257);
  // The 256- and 512-bit unpacks and packs work within 128-bit lanes in both directions, so the
  // bytes come back in order without a shuffle.
  const __m256i lo =
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), scale), half);
  const __m256i hi =
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), scale), half);
  return _mm256_packus_epi16(_mm256_mulhi_epu16(lo, m257), _mm256_mulhi_epu16(hi, m257));
}

[[gnu::target("avx2")]] void ScaleAvx2(const std::uint8_t* from, std::uint8_t* to,
                                       std::size_t count, unsigned scale) {
  constexpr std::size_t kWidth = 32;
  if (count < kWidth) {
    ScalePlain(from, to, count, scale);
    return;
  }
  const __m256i s = _mm256_set1_epi16(static_cast<short>(scale));
  const Walk walk = PlanWalk(to, count, kWidth);
  if (walk.head) {
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(to),
        ScaleBlockAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), s));
  }
  std::size_t i = walk.first;
  for (; i + kWidth <= count; i += kWidth) {
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(to + i),
        ScaleBlockAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)), s));
  }
  if (walk.tail) {
    const std::size_t last = count - kWidth;
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(to + last),
        ScaleBlockAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + last)), s));
  }
}

[[gnu::target("avx512bw")]] __m512i ScaleBlockAvx512(__m512i x, __m512i scale) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i half = _mm512_set1_epi16(128);
  const __m512i m257 = _mm512_set1_epi16(257);
  const __m512i lo =
      _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(x, zero), scale), half);
  const __m512i hi =
      _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(x, zero), scale), half);
  return _mm512_packus_epi16(_mm512_mulhi_epu16(lo, m257), _mm512_mulhi_epu16(hi, m257));
}

[[gnu::target("avx512bw")]] void ScaleAvx512(const std::uint8_t* from, std::uint8_t* to,
                                             std::size_t count, unsigned scale) {
  constexpr std::size_t kWidth = 64;
  if (count < kWidth) {
    ScalePlain(from, to, count, scale);
    return;
  }
  const __m512i s = _mm512_set1_epi16(static_cast<short>(scale));
  const Walk walk = PlanWalk(to, count, kWidth);
  if (walk.head) {
    _mm512_storeu_si512(to, ScaleBlockAvx512(_mm512_loadu_si512(from), s));
  }
  std::size_t i = walk.first;
  for (; i + kWidth <= count; i += kWidth) {
    _mm512_store_si512(to + i, ScaleBlockAvx512(_mm512_loadu_si512(from + i), s));
  }
  if (walk.tail) {
    const std::size_t last = count - kWidth;
    _mm512_storeu_si512(to + last, ScaleBlockAvx512(_mm512_loadu_si512(from + last), s));
  }
}
#endif

// The widest kernel the processor (and the system, which must save the wider registers) offers.
ScalingKernel BestKernel() {
#if SKYRAMP_SCALING_X86
  // The kinds are tried from widest to narrowest, and the first one supported wins.
  if (__builtin_cpu_supports("avx512bw")) {
    return ScalingKernel::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) {
    return ScalingKernel::kAvx2;
  }
  if (__builtin_cpu_supports("sse2")) {
    return ScalingKernel::kSse2;
  }
#endif
  return ScalingKernel::kPlain;
}

}  // namespace

// On non-x86 builds every vector kind reaches default and reports false; the return after the
// switch answers values outside the enumeration.
bool ScalingKernelAvailable(ScalingKernel kernel) {
  switch (kernel) {
    case ScalingKernel::kPlain:
      return true;
#if SKYRAMP_SCALING_X86
    case ScalingKernel::kSse2:
      return __builtin_cpu_supports("sse2");
    case ScalingKernel::kAvx2:
      return __builtin_cpu_supports("avx2");
    case ScalingKernel::kAvx512:
      return __builtin_cpu_supports("avx512bw");
#else
    default:
      return false;
#endif
  }
  return false;
}

void ScaleBytesWith(ScalingKernel kernel, const std::uint8_t* from, std::uint8_t* to,
                    std::size_t count, unsigned scale) {
  switch (kernel) {
#if SKYRAMP_SCALING_X86
    case ScalingKernel::kSse2:
      ScaleSse2(from, to, count, scale);
      return;
    case ScalingKernel::kAvx2:
      ScaleAvx2(from, to, count, scale);
      return;
    case ScalingKernel::kAvx512:
      ScaleAvx512(from, to, count, scale);
      return;
#endif
    // kPlain lands here, and so does every kind off x86, where the vector cases are not compiled.
    default:
      ScalePlain(from, to, count, scale);
      return;
  }
}

void ScaleBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
  // The kernel is chosen once, by the initialisation of a local static, so the processor is not
  // queried on every call.
  static const ScalingKernel kernel = BestKernel();
  ScaleBytesWith(kernel, from, to, count, scale);
}

void ScaleRows(const std::uint8_t* from, std::uint8_t* to, std::size_t row_bytes,
               std::size_t from_stride, std::size_t to_stride, int height, unsigned scale) {
  const auto run = [scale](const std::uint8_t* a, std::uint8_t* b, std::size_t count) {
    // At full scale the kernels are bypassed for memcpy, which like ScaleBytes needs the two
    // ranges not to overlap.
    if (scale >= 255) {
      std::memcpy(b, a, count);
    } else {
      ScaleBytes(a, b, count, scale);
    }
  };
  // A zero or negative height scales nothing; the check comes before the merged run, so row_bytes
  // * height is never formed from a negative height.
  if (height <= 0) {
    return;
  }
  // With no padding between rows in either image, one call covers the whole block and pays the
  // unaligned head and tail once rather than once per row. Example: 100 pixels of 4 bytes with
  // both strides 400 and height 50 make one run of 20000 bytes.
  if (from_stride == row_bytes && to_stride == row_bytes) {
    run(from, to, row_bytes * static_cast<std::size_t>(height));
    return;
  }
  // Otherwise each row is scaled at its own offset, and bytes past row_bytes in each stride are
  // left untouched.
  for (int y = 0; y < height; ++y) {
    run(from + static_cast<std::size_t>(y) * from_stride,
        to + static_cast<std::size_t>(y) * to_stride, row_bytes);
  }
}

}  // namespace platform::winsys
