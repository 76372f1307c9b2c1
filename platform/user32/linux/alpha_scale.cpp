/*
 * Multiplies a run of bytes by alpha / 255 with exact rounding. ScaleBytes copies outright at full
 * alpha; otherwise, on x86-64, it runs the AVX2 loop when the processor reports AVX2 and the SSE2
 * loop when it does not, and elsewhere it runs the scalar loop. Each vector loop handles whole
 * registers and hands the remaining bytes to ScaleTail.
 */
#include "platform/user32/linux/alpha_scale.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstring>

namespace platform {
namespace {

// With v = x * scale + 128, (v * 257) >> 16 is the exact rounded quotient for 8-bit values.
void ScaleTail(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
  for (std::size_t i = 0; i < count; ++i) {
    // Example: x 100, scale 200 gives v 20128, and v * 257 = 5172896 shifted by 16 is 78, the
    // rounded 78.4 of 100 * 200 / 255.
    const unsigned v = from[i] * scale + 128;
    to[i] = static_cast<std::uint8_t>((v * 257) >> 16);
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void ScaleBytesAvx2(const std::uint8_t* from, std::uint8_t* to,
                                            std::size_t count, unsigned scale) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i s = _mm256_set1_epi16(static_cast<short>(scale));
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i m257 = _mm256_set1_epi16(257);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    // Bytes widen to 16-bit lanes against zero, and x * scale + 128 stays below 65536, so the
    // lanes hold v without wrapping; the high half of v * 257 is the scalar loop's shift by 16.
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), s), half);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), s), half);
    lo = _mm256_mulhi_epu16(lo, m257);
    hi = _mm256_mulhi_epu16(hi, m257);
    // The unpacks and the pack all work within each 128-bit lane, so packing lo and hi puts every
    // byte back in its place, and results of at most 255 never saturate.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_packus_epi16(lo, hi));
  }
  ScaleTail(from + i, to + i, count - i, scale);
}

void ScaleBytesSse2(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned scale) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_set1_epi16(static_cast<short>(scale));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i m257 = _mm_set1_epi16(257);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), s), half);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), s), half);
    lo = _mm_mulhi_epu16(lo, m257);
    hi = _mm_mulhi_epu16(hi, m257);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(lo, hi));
  }
  ScaleTail(from + i, to + i, count - i, scale);
}
#endif

}  // namespace

void ScaleBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t count, unsigned alpha) {
  // Any alpha of 255 or more is treated as a copy; memmove keeps this correct when from and to are
  // the same buffer.
  if (alpha >= 255) {
    if (from != to) {
      std::memmove(to, from, count);
    }
    return;
  }
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    ScaleBytesAvx2(from, to, count, alpha);
  } else {
    ScaleBytesSse2(from, to, count, alpha);
  }
#else
  ScaleTail(from, to, count, alpha);
#endif
}

}  // namespace platform
