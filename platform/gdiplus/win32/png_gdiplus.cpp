// PNG files on Windows, through GDI+: decoded from memory into straight-alpha rows, written
// with GDI+'s PNG encoder. GDI+ is started once for these calls and never shut down.
#include <cstring>
#include <string>

#include "platform/core/types.h"
#include "platform/gdiplus/png.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

#include <shlwapi.h>

#include <gdiplus.h>  // after windows.h and objidl.h

namespace platform {
namespace {

namespace gp = ::Gdiplus;

// GDI+ is started at most once per process. The static is set on the first call, even when calls
// run concurrently. A failed start is remembered too, so later calls fail at once without
// retrying. The token is dropped, so GdiplusShutdown is never reached.
bool StartGdiplus() {
  static const bool started = [] {
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return gp::GdiplusStartup(&token, &input, nullptr) == gp::Ok;
  }();
  return started;
}

// The encoder of GDI+ for "image/png".
const ::CLSID kPngEncoder = {
    0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Owns one reference to an IStream and releases it when destroyed. Copies are deleted, so that
// reference is released exactly once.
class ComStream {
 public:
  explicit ComStream(::IStream* stream) : stream_(stream) {}
  ~ComStream() {
    if (stream_) {
      stream_->Release();
    }
  }
  ComStream(const ComStream&) = delete;
  ComStream& operator=(const ComStream&) = delete;
  ::IStream* get() const { return stream_; }

 private:
  ::IStream* stream_;
};

}  // namespace

std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size cap keeps the count within the UINT that SHCreateMemStream takes. The signature check
  // turns away non-PNG data before GDI+ sees it.
  if (bytes.size() < sizeof kSignature || bytes.size() > 0x7FFFFFFF ||
      std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0 || !StartGdiplus()) {
    return std::nullopt;
  }
  // Declared before the bitmap, so the stream lives until GdipDisposeImage. A GDI+ bitmap made
  // from a stream keeps reading from it for its whole life.
  ComStream stream(::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
  if (!stream.get()) {
    return std::nullopt;
  }
  gp::GpBitmap* bitmap = nullptr;
  if (gp::DllExports::GdipCreateBitmapFromStream(stream.get(), &bitmap) != gp::Ok || !bitmap) {
    return std::nullopt;
  }
  UINT width = 0;
  UINT height = 0;
  gp::DllExports::GdipGetImageWidth(bitmap, &width);
  gp::DllExports::GdipGetImageHeight(bitmap, &height);
  std::optional<DecodedImage> result;
  // Both sides and their product are bounded before anything is allocated. The product is taken in
  // size_t so it cannot wrap in UINT.
  if (width > 0 && height > 0 && width <= kMaxPngSide && height <= kMaxPngSide &&
      std::size_t{width} * height <= kMaxPngPixels) {
    gp::GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    gp::BitmapData data{};
    // Locking as PixelFormat32bppARGB makes GDI+ convert any source format to straight-alpha
    // 32-bit pixels, stored B, G, R, A in memory.
    if (gp::DllExports::GdipBitmapLockBits(bitmap, &all, gp::ImageLockModeRead,
                                           PixelFormat32bppARGB, &data) == gp::Ok) {
      DecodedImage image;
      image.width = static_cast<int>(width);
      image.height = static_cast<int>(height);
      image.pixels.resize(std::size_t{width} * height * 4);
      // Rows are copied one at a time because Stride may be padded past width * 4, or may be
      // negative. Widening it to ptrdiff_t keeps the sign in the offset.
      for (UINT y = 0; y < height; ++y) {
        std::memcpy(image.pixels.data() + std::size_t{y} * width * 4,
                    static_cast<const std::uint8_t*>(data.Scan0) + std::ptrdiff_t{data.Stride} * y,
                    std::size_t{width} * 4);
      }
      gp::DllExports::GdipBitmapUnlockBits(bitmap, &data);
      result = std::move(image);
    }
  }
  // Reached on every path once the bitmap exists, so rejected sizes and failed locks still free
  // it.
  gp::DllExports::GdipDisposeImage(bitmap);
  return result;
}

bool WritePng(const std::filesystem::path& file, int width, int height, const std::uint8_t* pixels,
              std::size_t stride, bool premultiplied) {
  if (width <= 0 || height <= 0 || !pixels || !StartGdiplus()) {
    return false;
  }
  // A tightly packed copy with width * 4 bytes per row, whatever the caller's stride.
  std::vector<std::uint8_t> rows(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = pixels + stride * y;
    std::uint8_t* to = rows.data() + std::size_t(width) * 4 * y;
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
      const unsigned a = from[3];
      for (int c = 0; c < 3; ++c) {
        // Premultiplied input is divided back by alpha, with rounding. For example, colour 64 at
        // alpha 128 gives (64*255 + 64) / 128 = 128. Colours above alpha clamp to 255, and fully
        // transparent pixels become 0.
        to[c] =
            premultiplied
                ? (a == 0 ? 0
                          : static_cast<std::uint8_t>(std::min(255u, (from[c] * 255u + a / 2) / a)))
                : from[c];
      }
      to[3] = static_cast<std::uint8_t>(a);
    }
  }
  gp::GpBitmap* bitmap = nullptr;
  // The bitmap uses rows in place, so it is disposed before rows goes out of scope. Channel order
  // is kept as given, so the caller's pixels must already be laid out B, G, R, A.
  if (gp::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                                rows.data(), &bitmap) != gp::Ok) {
    return false;
  }
  const bool saved = gp::DllExports::GdipSaveImageToFile(bitmap, file.wstring().c_str(),
                                                         &kPngEncoder, nullptr) == gp::Ok;
  gp::DllExports::GdipDisposeImage(bitmap);
  return saved;
}

}  // namespace platform
