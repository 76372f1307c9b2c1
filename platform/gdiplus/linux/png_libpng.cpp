// PNG decoding and writing with libpng's simplified interface, which keeps libpng's error
// handling (setjmp/longjmp) inside libpng.
#include <png.h>

#include <algorithm>
#include <memory>

#include "platform/gdiplus/linux/png_libpng.h"
#include "platform/gdiplus/png.h"

namespace platform {
namespace {

// Releases what libpng holds for an image, whatever step failed.
class PngImage {
 public:
  // The simplified interface needs the version set before any read or write.
  PngImage() { image_.version = PNG_IMAGE_VERSION; }
  // Frees whatever libpng allocated for the image, whichever step returned early.
  ~PngImage() { png_image_free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  png_image* get() { return &image_; }

 private:
  png_image image_{};
};

// Reads the signature and the chunks before the image data into png; false when they are not
// those of an image within the limits.
bool BeginRead(PngImage& png, std::span<const std::uint8_t> bytes) {
  // The 8-byte signature is checked before libpng parses anything.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    return false;
  }
  png_image* image = png.get();
  if (!png_image_begin_read_from_memory(image, bytes.data(), bytes.size())) {
    return false;
  }
  // 16384 by 4096 is exactly kMaxPngPixels (2^26) and passes, but 16384 by 4097 is refused.
  return image->width > 0 && image->height > 0 && image->width <= kMaxPngSide &&
         image->height <= kMaxPngSide &&
         static_cast<std::size_t>(image->width) * image->height <= kMaxPngPixels;
}

}  // namespace

std::optional<PngSize> ReadPngSize(std::span<const std::uint8_t> bytes) {
  PngImage png;
  if (!BeginRead(png, bytes)) {
    return std::nullopt;
  }
  return PngSize{static_cast<int>(png.get()->width), static_cast<int>(png.get()->height)};
}

std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> bytes) {
  PngImage png;
  if (!BeginRead(png, bytes)) {
    return std::nullopt;
  }
  png_image* image = png.get();
  // Set after the header is read, so libpng converts whatever the file holds into 8-bit
  // blue-green-red-alpha.
  image->format = PNG_FORMAT_BGRA;
  DecodedImage decoded;
  decoded.width = static_cast<int>(image->width);
  decoded.height = static_cast<int>(image->height);
  // PNG_IMAGE_SIZE gives the bytes for the chosen format, here 4 * width * height.
  decoded.pixels.resize(PNG_IMAGE_SIZE(*image));
  // A row stride of 0 means packed rows from the top; there is no background colour or colormap.
  if (!png_image_finish_read(image, nullptr, decoded.pixels.data(), 0, nullptr)) {
    return std::nullopt;
  }
  return decoded;
}

bool WritePng(const std::filesystem::path& file, int width, int height, const std::uint8_t* pixels,
              std::size_t stride, bool premultiplied) {
  // stride is in bytes and must cover 4 * width, so source rows may carry padding.
  if (!pixels || width <= 0 || height <= 0 || width > kMaxPngSide || height > kMaxPngSide ||
      stride < static_cast<std::size_t>(width) * 4) {
    return false;
  }
  // The pixels are copied into packed rows, so un-premultiplying never touches the caller's
  // pixels.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = pixels + static_cast<std::size_t>(y) * stride;
    std::uint8_t* to = rows.data() + static_cast<std::size_t>(y) * width * 4;
    std::copy_n(from, static_cast<std::size_t>(width) * 4, to);
    if (!premultiplied) {
      continue;
    }
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = to + x * 4;
      const unsigned a = p[3];
      for (int c = 0; c < 3; ++c) {
        // Colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. min clamps colours larger than
        // their alpha, and alpha 0 gives black.
        p[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
      }
    }
  }
  PngImage png;
  png_image* image = png.get();
  image->width = static_cast<png_uint_32>(width);
  image->height = static_cast<png_uint_32>(height);
  image->format = PNG_FORMAT_BGRA;
  // Stride 0 here again means packed rows; the result is true only when libpng wrote the whole
  // file.
  return png_image_write_to_file(image, file.c_str(), 0, rows.data(), 0, nullptr) != 0;
}

}  // namespace platform
