#pragma once
// Owners of GDI handles: each releases its handle with the matching call.
#include <memory>
#include <utility>

#include "platform/gdi32/gdi.h"

namespace platform {
namespace detail {

struct GdiObjectDeleter {
  void operator()(GdiBitmap* h) const { DeleteObject(h); }
  void operator()(GdiBrush* h) const { DeleteObject(h); }
  void operator()(RegionHandle* h) const { DeleteObject(h); }
  void operator()(GdiFont* h) const { DeleteObject(h); }
  void operator()(GdiDc* h) const { DeleteDC(h); }
};

}  // namespace detail

using UniqueBitmap = std::unique_ptr<GdiBitmap, detail::GdiObjectDeleter>;
using UniqueBrush = std::unique_ptr<GdiBrush, detail::GdiObjectDeleter>;
using UniqueRegion = std::unique_ptr<RegionHandle, detail::GdiObjectDeleter>;
using UniqueFont = std::unique_ptr<GdiFont, detail::GdiObjectDeleter>;
// A memory drawing context (CreateCompatibleDC).
using UniqueDc = std::unique_ptr<GdiDc, detail::GdiObjectDeleter>;

// The drawing context of a window, released with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) {
      ReleaseDC(window_, dc_);
    }
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a context for a scope and selects the previous one back.
template <class Handle>
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, Handle object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelect() {
    if (previous_) {
      SelectObject(dc_, previous_);
    }
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

 private:
  HDC dc_;
  Handle previous_;
};

}  // namespace platform
