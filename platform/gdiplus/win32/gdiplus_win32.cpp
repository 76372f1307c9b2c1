// The picture library on Windows is GDI+ itself: its flat functions, called as they are.
#include "platform/gdiplus/gdiplus.h"
#include "platform/gdiplus/png.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

#include <gdiplus.h>  // after windows.h and objidl.h

namespace platform::Gdiplus {
namespace {

::Gdiplus::GpBitmap* W(GpBitmap* bitmap) {
  // The platform's GpBitmap pointer is the GDI+ pointer itself, reinterpreted.
  return reinterpret_cast<::Gdiplus::GpBitmap*>(bitmap);
}

// Status values pass through as their number, including ones the platform enum does not name.
GpStatus P(::Gdiplus::GpStatus status) {
  return static_cast<GpStatus>(status);
}

}  // namespace

GpStatus GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output) {
  if (!token || !input) {
    return InvalidParameter;
  }
  ::Gdiplus::GdiplusStartupInput native;
  // Every field is copied into GDI+'s own startup input.
  native.GdiplusVersion = input->GdiplusVersion;
  native.DebugEventCallback =
      reinterpret_cast<::Gdiplus::DebugEventProc>(input->DebugEventCallback);
  native.SuppressBackgroundThread = input->SuppressBackgroundThread;
  native.SuppressExternalCodecs = input->SuppressExternalCodecs;
  ULONG_PTR native_token = 0;
  const auto status = ::Gdiplus::GdiplusStartup(
      &native_token, &native, static_cast<::Gdiplus::GdiplusStartupOutput*>(output));
  *token = native_token;
  return P(status);
}

void GdiplusShutdown(std::uintptr_t token) {
  ::Gdiplus::GdiplusShutdown(token);
}

GpStatus GdipCreateBitmapFromFile(const wchar_t* file, GpBitmap** bitmap) {
  if (!file || !bitmap) {
    return InvalidParameter;
  }
  ::Gdiplus::GpBitmap* native = nullptr;
  const auto status = ::Gdiplus::DllExports::GdipCreateBitmapFromFile(file, &native);
  *bitmap = reinterpret_cast<GpBitmap*>(native);
  return P(status);
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* result, ARGB background) {
  if (!bitmap || !result) {
    return InvalidParameter;
  }
  ::HBITMAP native = nullptr;
  const auto status =
      ::Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap(W(bitmap), &native, background);
  *result = win32::FromWinHandle<HBITMAP>(native);
  return P(status);
}

GpStatus GdipGetImageWidth(GpBitmap* bitmap, UINT* width) {
  // Passed straight to GDI+ with no checks here; the same goes for height and dispose.
  return P(::Gdiplus::DllExports::GdipGetImageWidth(W(bitmap), width));
}

GpStatus GdipGetImageHeight(GpBitmap* bitmap, UINT* height) {
  return P(::Gdiplus::DllExports::GdipGetImageHeight(W(bitmap), height));
}

GpStatus GdipDisposeImage(GpBitmap* bitmap) {
  return P(::Gdiplus::DllExports::GdipDisposeImage(W(bitmap)));
}

}  // namespace platform::Gdiplus
