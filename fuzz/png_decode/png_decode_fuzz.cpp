// Arbitrary bytes as a picture file: decoding never reads or writes outside a buffer, and an
// image it accepts has the size it claims, within the limits.
//
// libpng comes uninstrumented from the system and rejects a chunk whose CRC does not match
// before it looks at the chunk's data, so almost every plain mutation would end at that check.
// The custom mutator below mutates as libFuzzer does, then puts the PNG signature back and
// recomputes the CRC of every whole chunk, so the mutated header, palette and image data reach
// libpng's decoding.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/gdiplus/linux/png_libpng.h"
#include "platform/gdiplus/png.h"

namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kSignatureSize = sizeof kSignature;
constexpr std::size_t kChunkOverhead = 12;  // length, type and CRC, 4 bytes each

std::uint32_t ReadBigEndian(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

void WriteBigEndian(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Walks the chunks after the signature and writes each whole chunk's CRC (over its type and
// data); stops at the first chunk that does not fit in the bytes.
void FixChunkCrcs(std::uint8_t* data, std::size_t size) {
  std::size_t at = kSignatureSize;
  while (at <= size && size - at >= kChunkOverhead) {
    const std::size_t length = ReadBigEndian(data + at);
    if (length > size - at - kChunkOverhead) {
      return;
    }
    const std::uint8_t* typed = data + at + 4;
    const uLong crc = crc32(crc32(0, nullptr, 0), typed, static_cast<uInt>(4 + length));
    WriteBigEndian(data + at + 8 + length, static_cast<std::uint32_t>(crc));
    at += kChunkOverhead + length;
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  // One mutation in sixteen keeps a broken signature or broken CRCs, so those checks
  // themselves stay covered.
  if (seed % 16 != 0 && size >= kSignatureSize) {
    std::memcpy(data, kSignature, kSignatureSize);
    FixChunkCrcs(data, size);
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto header = platform::ReadPngSize(bytes);
  const auto image = platform::DecodePng(bytes);
  if (!image) {
    return 0;
  }
  // A picture is sized from its header before it is decoded: the two must agree.
  if (!header || header->width != image->width || header->height != image->height) {
    std::abort();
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
