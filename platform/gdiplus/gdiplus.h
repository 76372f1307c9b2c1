#pragma once
// The image library the program decodes its pictures with (the part of GDI+ it uses): start
// and shut down, a bitmap decoded from a file, and its conversion into a GDI bitmap.
//
// Files are decoded by their content; PNG is the format offered. A converted bitmap is a
// 32-bit section whose colour is the image's colour composed over the background colour by the
// image's alpha, c*a/255 + background*(255 - a)/255, and whose alpha is the image's own: over
// opaque black, that is the premultiplied image.
#include <cstdint>
#include <memory>

#include "platform/core/api.h"
#include "platform/gdi32/gdi.h"

namespace platform::Gdiplus {

enum GpStatus {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  FileNotFound = 10,
  UnknownImageFormat = 13,
  GdiplusNotInitialized = 18,
};

using ARGB = std::uint32_t;  // 0xAARRGGBB

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

// Every start is ended by one shutdown with its token; decoding needs a start.
PLATFORM_API GpStatus GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input,
                                     void* output);
PLATFORM_API void GdiplusShutdown(std::uintptr_t token);

// The flat functions.
struct GpBitmap;
PLATFORM_API GpStatus GdipCreateBitmapFromFile(const wchar_t* file, GpBitmap** bitmap);
PLATFORM_API GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* result,
                                                  ARGB background);
PLATFORM_API GpStatus GdipGetImageWidth(GpBitmap* bitmap, UINT* width);
PLATFORM_API GpStatus GdipGetImageHeight(GpBitmap* bitmap, UINT* height);
PLATFORM_API GpStatus GdipDisposeImage(GpBitmap* bitmap);

// The bitmap class over the flat functions; releases its image when destroyed.
class Bitmap {
 public:
  explicit Bitmap(const wchar_t* file) : status_(GdipCreateBitmapFromFile(file, &bitmap_)) {}
  ~Bitmap() {
    if (bitmap_) {
      GdipDisposeImage(bitmap_);
    }
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  GpStatus GetLastStatus() const { return status_; }
  GpStatus GetHBITMAP(ARGB background, HBITMAP* result) {
    return GdipCreateHBITMAPFromBitmap(bitmap_, result, background);
  }
  UINT GetWidth() {
    UINT width = 0;
    GdipGetImageWidth(bitmap_, &width);
    return width;
  }
  UINT GetHeight() {
    UINT height = 0;
    GdipGetImageHeight(bitmap_, &height);
    return height;
  }

 private:
  GpBitmap* bitmap_ = nullptr;
  GpStatus status_;
};

}  // namespace platform::Gdiplus
