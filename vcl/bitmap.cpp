/*
 * A TBitmap owns a DIB section with rows from the top, and a BitmapCanvas whose memory context is
 * made on first use and gets the section selected into it in Prepare. A GDI bitmap can be selected
 * into only one context at a time, so the paths that replace, copy, delete or hand out the section
 * first call Detach to put the context's original bitmap back. Size and format changes build a new
 * section and BitBlt the shared part across; Replace installs it and clears the row pointer that
 * ScanLine fetches on demand.
 */
#include "vcl/bitmap.h"

#include <algorithm>

namespace vcl {
namespace {

using platform::HBITMAP;
using platform::UniqueBitmap;
using platform::UniqueDc;

// pfDevice is made as 32 bits; pf15bit and pf16bit share 16 bits and differ only in the
// compression NewSection sets.
platform::WORD BitsOf(TPixelFormat format) {
  switch (format) {
    case pfDevice:
    case pf32bit:
      return 32;
    case pf24bit:
      return 24;
    case pf15bit:
    case pf16bit:
      return 16;
    default:
      throw EInvalidGraphicOperation("Unsupported pixel format");
  }
}

UniqueBitmap NewSection(TPixelFormat format, int width, int height) {
  platform::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(platform::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = BitsOf(format);
  info.bmiHeader.biCompression = platform::BI_RGB;
  if (format == pf16bit) {
    // With BI_BITFIELDS the three masks give red 5 bits, green 6 and blue 5; a 16-bit BI_RGB
    // section, as made for pf15bit, is 5-5-5.
    info.bmiHeader.biCompression = platform::BI_BITFIELDS;
    info.bmiColors[0] = 0xF800;
    info.bmiColors[1] = 0x07E0;
    info.bmiColors[2] = 0x001F;
  }
  UniqueBitmap bitmap(
      platform::CreateDIBSection(nullptr, &info, platform::DIB_RGB_COLORS, nullptr, nullptr, 0));
  if (!bitmap) {
    throw EOutOfResources("Not enough storage is available to create the bitmap");
  }
  return bitmap;
}

UniqueDc NewContext() {
  UniqueDc dc(platform::CreateCompatibleDC(nullptr));
  if (!dc) {
    throw EOutOfResources("Cannot create a drawing context");
  }
  return dc;
}

// Copies the top-left part that both bitmaps share, converting the pixels.
void CopyShared(HBITMAP from, int from_width, int from_height, HBITMAP to, int to_width,
                int to_height) {
  UniqueDc source = NewContext();
  UniqueDc target = NewContext();
  platform::ScopedSelect<HBITMAP> select_source(source.get(), from);
  // The selections are declared after the contexts, so they are undone before the contexts are
  // deleted.
  platform::ScopedSelect<HBITMAP> select_target(target.get(), to);
  // Copying 100x50 into 80x60 moves the top-left 80x50; the rest of the target keeps what it had.
  platform::BitBlt(target.get(), 0, 0, std::min(from_width, to_width),
                   std::min(from_height, to_height), source.get(), 0, 0, platform::SRCCOPY);
}

}  // namespace

// The canvas of a bitmap: a memory context with the bitmap selected into it.
class TBitmap::BitmapCanvas final : public TCanvas {
 public:
  explicit BitmapCanvas(TBitmap& owner) : owner_(owner) {}
  ~BitmapCanvas() override { Detach(); }

  // Takes the bitmap out of the context (before the bitmap is replaced or destroyed).
  void Detach() {
    if (dc_ && selected_) {
      platform::SelectObject(dc_.get(), stock_);
      selected_ = nullptr;
    }
  }

 protected:
  platform::HDC CreateHandle() override {
    dc_ = NewContext();
    return dc_.get();
  }
  void Changed() override { owner_.Changed(); }
  void Prepare(platform::HDC dc) override {
    if (owner_.handle_ && selected_ != owner_.handle_.get()) {
      HBITMAP previous = platform::SelectObject(dc, owner_.handle_.get());
      if (!previous) {
        return;  // selected into another context at the moment
      }
      // stock_ is taken only when nothing of ours is selected, since only then is previous the
      // context's original bitmap.
      if (!selected_) {
        stock_ = previous;
      }
      selected_ = owner_.handle_.get();
    }
  }

 private:
  TBitmap& owner_;
  UniqueDc dc_;
  HBITMAP selected_ = nullptr;
  HBITMAP stock_ = nullptr;
};

TBitmap::TBitmap() : canvas_(std::make_unique<BitmapCanvas>(*this)) {}

TBitmap::~TBitmap() {
  canvas_->Detach();
}

void TBitmap::Replace(UniqueBitmap handle, int width, int height) {
  canvas_->Detach();
  handle_ = std::move(handle);
  width_ = width;
  height_ = height;
  bits_ = nullptr;  // asked for when a row is first wanted
  stride_ = 0;
}

TCanvas& TBitmap::Canvas() {
  return *canvas_;
}

platform::HBITMAP TBitmap::Handle() {
  canvas_->Detach();
  return handle_.get();
}

void TBitmap::Changed() {
  if (OnChange) {
    OnChange(*this);
  }
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) {
    return;
  }
  // SetSize(0, 40) on a 100x50 bitmap leaves 0x40 with no section, and Empty is true.
  if (width == 0 || height == 0) {
    Replace(nullptr, width, height);  // a size of 0 one way keeps the other
    Changed();
    return;
  }
  UniqueBitmap resized = NewSection(format_, width, height);
  // A new section is all zero, which is black (and transparent); other colours are filled.
  const TColor fill = canvas_->Brush().Color() & 0xFFFFFF;
  if (fill != clBlack) {
    UniqueDc dc = NewContext();
    platform::ScopedSelect<HBITMAP> select(dc.get(), resized.get());
    platform::UniqueBrush brush(platform::CreateSolidBrush(static_cast<platform::COLORREF>(fill)));
    const TRect all{0, 0, width, height};
    platform::FillRect(dc.get(), &all, brush.get());
  }
  if (handle_) {
    canvas_->Detach();
    // The fill comes first and the old image is copied over it: 100x50 grown to 120x60 keeps its
    // pixels top-left and shows the brush colour only in the new 20 columns and 10 rows.
    CopyShared(handle_.get(), width_, height_, resized.get(), width, height);
  }
  Replace(std::move(resized), width, height);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) {
    return;
  }
  // Checking before anything changes means an unsupported format raises with the bitmap untouched.
  BitsOf(format);  // raises for a format that is not offered
  if (handle_) {
    UniqueBitmap converted = NewSection(format, width_, height_);
    canvas_->Detach();
    CopyShared(handle_.get(), width_, height_, converted.get(), width_, height_);
    Replace(std::move(converted), width_, height_);
  }
  format_ = format;
  Changed();
}

std::uint8_t* TBitmap::ScanLine(int row) {
  // The pixel address and row length are read from the section once after each Replace cleared
  // them.
  if (!bits_ && handle_) {
    platform::BITMAP info{};
    platform::GetObjectW(handle_.get(), sizeof info, &info);
    bits_ = static_cast<std::uint8_t*>(info.bmBits);
    stride_ = static_cast<std::size_t>(info.bmWidthBytes);
  }
  if (row < 0 || row >= height_ || !bits_) {
    throw EInvalidGraphicOperation("Scan line index out of range");
  }
  return bits_ + static_cast<std::size_t>(row) * stride_;
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
  return const_cast<TBitmap*>(this)->ScanLine(row);
}

void TBitmap::Assign(const TBitmap* source) {
  if (source == this) {
    return;
  }
  if (!source || !source->handle_) {
    // A null source gives 0x0 and keeps this format; an empty source passes on its size, such as
    // 0x40, and its format.
    Replace(nullptr, source ? source->width_ : 0, source ? source->height_ : 0);
    format_ = source ? source->format_ : format_;
    Changed();
    return;
  }
  UniqueBitmap copy = NewSection(source->format_, source->width_, source->height_);
  source->canvas_->Detach();
  canvas_->Detach();
  CopyShared(source->handle_.get(), source->width_, source->height_, copy.get(), source->width_,
             source->height_);
  format_ = source->format_;
  Replace(std::move(copy), source->width_, source->height_);
  Changed();
}

void TBitmap::SetHandle(HBITMAP handle) {
  UniqueBitmap owned(handle);
  if (owned.get() == handle_.get()) {
    // The same handle is already owned; releasing it keeps the temporary from deleting it.
    owned.release();
    return;
  }
  if (!owned) {
    Replace(nullptr, 0, 0);
    Changed();
    return;
  }
  platform::DIBSECTION info{};
  // GetObjectW fills the whole DIBSECTION only for a DIB section; for a device bitmap it returns
  // less, which picks the branch below.
  const int size = platform::GetObjectW(owned.get(), sizeof info, &info);
  const int width = info.dsBm.bmWidth;
  const int height = info.dsBm.bmHeight;
  TPixelFormat format = pfDevice;
  if (size == static_cast<int>(sizeof info)) {
    switch (info.dsBm.bmBitsPixel) {
      case 32:
        format = pf32bit;
        break;
      case 24:
        format = pf24bit;
        break;
      case 16:
        format = info.dsBmih.biCompression == platform::BI_BITFIELDS ? pf16bit : pf15bit;
        break;
      default:
        // owned has already taken the handle, so raising here deletes it while the current image
        // stays.
        throw EInvalidGraphicOperation("Unsupported pixel format");
    }
    if (info.dsBmih.biHeight > 0) {
      // Rows from the bottom (Windows' GDI+ makes such sections): copied into one with rows
      // from the top, the layout that ScanLine reads.
      UniqueBitmap section = NewSection(format, width, height);
      CopyShared(owned.get(), width, height, section.get(), width, height);
      owned = std::move(section);
    }
  } else {
    // A device bitmap: its pixels are taken into a section so that rows can be reached.
    UniqueBitmap section = NewSection(pfDevice, width, height);
    CopyShared(owned.get(), width, height, section.get(), width, height);
    owned = std::move(section);
  }
  format_ = format;
  Replace(std::move(owned), width, height);
  Changed();
}

}  // namespace vcl
