/*
 * Builds PNG files entirely in memory for tests: MakePng writes the signature and then the IHDR,
 * optional PLTE and tRNS, IDAT and IEND chunks, each framed by Chunk with a big-endian length and
 * a CRC. The image rows are wrapped by Stored into a zlib stream of uncompressed deflate blocks,
 * so any colour type, bit depth or malformed row data passes through byte for byte. WriteBytes
 * then puts the result on disk.
 */
#pragma once
// Builds PNG files byte by byte (stored deflate blocks, no compression) so that tests can make
// any colour type, odd chunks and broken files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace overlay_test {

using Bytes = std::vector<std::uint8_t>;

// Standard CRC-32 as PNG uses it, computed bit by bit. Because crc is inverted on the way in and
// on the way out, passing an earlier result as crc continues that checksum over more bytes.
inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) {
      // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
      // XORed in without a branch.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// Big-endian, most significant byte first, as PNG lengths and fields require.
inline void Put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

inline void Chunk(Bytes& out, const char* type, const Bytes& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the four type bytes and the data but not the length field, which is why it
  // starts at start rather than at the length.
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
inline Bytes Stored(const Bytes& raw) {
  // zlib header: deflate with a 32K window; 0x7801 is a multiple of 31, as the header check
  // requires.
  Bytes out{0x78, 0x01};
  std::size_t pos = 0;
  // A do-while, so empty input still gets one final block of length zero. With 70000 bytes the
  // blocks are 65535 bytes (first byte 0) and 4465 bytes (first byte 1, last).
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    // NLEN is the one's complement of LEN, little-endian. For n = 5 the four bytes are 05 00 FA
    // FF.
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
               raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed data, appended big-endian as zlib's trailer.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, (b << 16) | a);
  return out;
}

struct PngLayout {
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t bit_depth;
  std::uint8_t colour_type;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  Bytes rows;                // every row begins with its filter byte
  Bytes palette = {};        // PLTE
  Bytes transparency = {};   // tRNS
};

inline Bytes MakePng(const PngLayout& layout) {
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Put32(header, layout.width);
  Put32(header, layout.height);
  // Compression, filter and interlace methods are all 0; interlaced images cannot be made.
  header.insert(header.end(), {layout.bit_depth, layout.colour_type, 0, 0, 0});
  Chunk(out, "IHDR", header);
  if (!layout.palette.empty()) {
    Chunk(out, "PLTE", layout.palette);
  }
  if (!layout.transparency.empty()) {
    Chunk(out, "tRNS", layout.transparency);
  }
  Chunk(out, "IDAT", Stored(layout.rows));
  Chunk(out, "IEND", {});
  return out;
}

inline void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace overlay_test
