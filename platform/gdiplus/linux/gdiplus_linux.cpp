/*
 * Implements the flat GDI+ functions on Linux for PNG files. Startup hands out increasing tokens
 * and counts starts, and creating a bitmap needs that count above zero. GdipCreateBitmapFromFile
 * finds the file ignoring case, reads at most kMaxFileBytes and keeps the raw bytes with the size
 * from the PNG header. GdipCreateHBITMAPFromBitmap decodes on its first call and composes the
 * pixels over the background into a top-down 32-bit DIB section. GdipDisposeImage deletes the
 * object that GdipCreateBitmapFromFile allocated.
 */
#include "platform/gdiplus/gdiplus.h"

#include <atomic>
#include <optional>
#include <string>
#include <system_error>

#include "platform/gdiplus/linux/png_libpng.h"
#include "platform/gdiplus/png.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/small_files.h"

namespace platform::Gdiplus {
namespace {

// Larger picture files are refused before they are read.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

// started counts the starts not yet shut down. next_token starts at 1, so a token is never 0, the
// value shutdown ignores.
std::atomic<int> started{0};
std::atomic<std::uintptr_t> next_token{1};

}  // namespace

// As GDI+ does, a bitmap made from a file knows its size at once and decodes its pixels when
// they are first asked for: a picture can be measured without the cost of decoding it.
struct GpBitmap {
  PngSize size;
  std::string file_bytes;  // until the pixels are decoded
  std::optional<DecodedImage> image;

  // False when the image data turns out to be incomplete or broken.
  bool Decode() {
    // Decoding is tried once; the bytes are freed whether it succeeded or not, so after a failure
    // later calls decode nothing and fail again.
    if (!image) {
      image = DecodePng(
          std::span(reinterpret_cast<const std::uint8_t*>(file_bytes.data()), file_bytes.size()));
      file_bytes.clear();
      file_bytes.shrink_to_fit();
    }
    // Also fails when the decoded size differs from the size read from the header.
    return image && image->width == size.width && image->height == size.height;
  }
};

GpStatus GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void*) {
  if (!token || !input || input->GdiplusVersion != 1) {
    return InvalidParameter;
  }
  *token = next_token.fetch_add(1);
  started.fetch_add(1);
  return Ok;
}

void GdiplusShutdown(std::uintptr_t token) {
  if (token == 0) {
    return;
  }
  int count = started.load();
  // Ends one start for any nonzero token, whether or not it was handed out, and never takes the
  // count below zero.
  while (count > 0 && !started.compare_exchange_weak(count, count - 1)) {
  }
}

GpStatus GdipCreateBitmapFromFile(const wchar_t* file, GpBitmap** bitmap) {
  if (!file || !bitmap) {
    return InvalidParameter;
  }
  *bitmap = nullptr;
  if (started.load() == 0) {
    return GdiplusNotInitialized;
  }
  const std::optional<std::filesystem::path> path = FindFileIgnoringCase(ToNativePath(file));
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) {
    return FileNotFound;
  }
  const std::uintmax_t size = std::filesystem::file_size(*path, error);
  // A file larger than kMaxFileBytes is refused as OutOfMemory before it is read; a size that
  // cannot be read gives FileNotFound.
  if (error || size > kMaxFileBytes) {
    return error ? FileNotFound : OutOfMemory;
  }
  std::optional<std::string> bytes = ReadFileLimited(*path, kMaxFileBytes);
  if (!bytes) {
    return FileNotFound;
  }
  const std::optional<PngSize> image_size =
      ReadPngSize(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  // Only the header is checked here; broken image data shows up at conversion as
  // UnknownImageFormat.
  if (!image_size) {
    return UnknownImageFormat;
  }
  // released by GdipDisposeImage
  *bitmap = new GpBitmap{*image_size, std::move(*bytes), std::nullopt};
  return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* result, ARGB background) {
  if (!bitmap || !result) {
    return InvalidParameter;
  }
  *result = nullptr;
  if (!bitmap->Decode()) {
    return UnknownImageFormat;
  }
  const DecodedImage& image = *bitmap->image;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  // A negative height makes the rows top-down, in the same order as DecodedImage.
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!handle) {
    return OutOfMemory;
  }
  // 0xAARRGGBB keeps blue in the low byte, which matches the pixels' blue-green-red order; the
  // background's alpha is not used.
  const unsigned under[3] = {background & 0xFF, (background >> 8) & 0xFF,
                             (background >> 16) & 0xFF};
  auto* to = static_cast<std::uint8_t*>(bits);
  const std::uint8_t* from = image.pixels.data();
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i, to += 4, from += 4) {
    const unsigned a = from[3];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to nearest. Colour 200 at alpha 128 over 0 gives (25600 + 127) / 255 =
      // 100. Alpha 255 keeps the colour and alpha 0 gives the background.
      to[c] = static_cast<std::uint8_t>((from[c] * a + under[c] * (255 - a) + 127) / 255);
    }
    to[3] = static_cast<std::uint8_t>(a);
  }
  *result = handle;
  return Ok;
}

GpStatus GdipGetImageWidth(GpBitmap* bitmap, UINT* width) {
  if (!bitmap || !width) {
    return InvalidParameter;
  }
  *width = static_cast<UINT>(bitmap->size.width);
  return Ok;
}

GpStatus GdipGetImageHeight(GpBitmap* bitmap, UINT* height) {
  if (!bitmap || !height) {
    return InvalidParameter;
  }
  *height = static_cast<UINT>(bitmap->size.height);
  return Ok;
}

GpStatus GdipDisposeImage(GpBitmap* bitmap) {
  if (!bitmap) {
    return InvalidParameter;
  }
  delete bitmap;
  return Ok;
}

}  // namespace platform::Gdiplus
