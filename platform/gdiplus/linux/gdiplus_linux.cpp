#include "platform/gdiplus/gdiplus.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/gdiplus/png.h"
#include "platform/kernel32/paths.h"

namespace platform::Gdiplus {
namespace {

// Larger picture files are refused before they are read.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

std::atomic<int> started{0};
std::atomic<std::uintptr_t> next_token{1};

}  // namespace

struct GpBitmap {
  DecodedImage image;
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
  if (error || size > kMaxFileBytes) {
    return error ? FileNotFound : OutOfMemory;
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    return FileNotFound;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (bytes.size() > kMaxFileBytes) {
    return OutOfMemory;
  }
  std::optional<DecodedImage> image = DecodePng(bytes);
  if (!image) {
    return UnknownImageFormat;
  }
  *bitmap = new GpBitmap{std::move(*image)};  // released by GdipDisposeImage
  return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* result, ARGB background) {
  if (!bitmap || !result) {
    return InvalidParameter;
  }
  *result = nullptr;
  const DecodedImage& image = bitmap->image;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!handle) {
    return OutOfMemory;
  }
  const unsigned under[3] = {background & 0xFF, (background >> 8) & 0xFF,
                             (background >> 16) & 0xFF};
  auto* to = static_cast<std::uint8_t*>(bits);
  const std::uint8_t* from = image.pixels.data();
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i, to += 4, from += 4) {
    const unsigned a = from[3];
    for (int c = 0; c < 3; ++c) {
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
  *width = static_cast<UINT>(bitmap->image.width);
  return Ok;
}

GpStatus GdipGetImageHeight(GpBitmap* bitmap, UINT* height) {
  if (!bitmap || !height) {
    return InvalidParameter;
  }
  *height = static_cast<UINT>(bitmap->image.height);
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
