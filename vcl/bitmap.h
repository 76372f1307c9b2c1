#pragma once
// A bitmap with its canvas. Pixels are rows from the top; 32-bit pixels are the bytes blue,
// green, red, alpha; 24-bit ones blue, green, red.
#include <functional>
#include <memory>

#include "platform/gdi32/gdi_handles.h"
#include "vcl/canvas.h"

namespace vcl {

// pfDevice is the screen's format (32 bits per pixel here); pf15bit and pf16bit are 16-bit
// 5-5-5 and 5-6-5. The palette formats (pf1bit, pf4bit, pf8bit) and pfCustom are not offered.
enum TPixelFormat {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Resizing keeps the part of the image that fits and fills the new area with the canvas's
  // brush colour. A width or height of 0 (or less) empties the bitmap; the other side is kept.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the image: from 32 bits the alpha is lost, into 32 bits it becomes 0.
  void SetPixelFormat(TPixelFormat format);

  // The first byte of a row; raises EInvalidGraphicOperation for a row outside the bitmap.
  std::uint8_t* ScanLine(int row);
  const std::uint8_t* ScanLine(int row) const;

  // Copies the image and pixel format of source (null: empties this bitmap).
  void Assign(const TBitmap* source);

  TCanvas& Canvas();

  // The bitmap handle (null while empty), taken out of the canvas's context so that it can be
  // selected into another one; the canvas takes it back when it draws next. SetHandle takes
  // ownership of a bitmap handle and takes its size and pixel format.
  platform::HBITMAP Handle();
  void SetHandle(platform::HBITMAP handle);

  // Raised with this bitmap after every change of its image: size, format, Assign, a new
  // handle, and drawing through its canvas.
  std::function<void(TBitmap& sender)> OnChange;

 private:
  class BitmapCanvas;

  void Replace(platform::UniqueBitmap handle, int width, int height);
  void Changed();

  TPixelFormat format_ = pfDevice;
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::uint8_t* bits_ = nullptr;
  platform::UniqueBitmap handle_;
  std::unique_ptr<BitmapCanvas> canvas_;
};

}  // namespace vcl
