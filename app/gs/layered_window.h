#pragma once
// The overlay's window: a top-level window whose whole appearance is one 32-bit image, handed
// to the window system with per-pixel alpha and a whole-window opacity (ConstantAlpha). The
// maker only chooses the mode, sets the window's layering style bits and pushes the image; it
// neither creates the window nor draws.
//
// Modes of Present: alpha mode when UseConstantAlpha is set or the image is 32-bit with
// UsePerPixelAlpha (per-pixel alpha is announced in either case); colour-key mode when
// UseColorKey is set; otherwise the window is made an ordinary window again.
#include <cstdint>

#include "platform/gdi32/gdi.h"
#include "platform/user32/layered_window.h"

namespace vcl {
class TBitmap;
}

namespace gs {

class PerPixelLayeredWindowBase {
 public:
  // Binds the window system's layered-window update by name in the already loaded
  // "user32.dll"; without it, Present sets the style bits and pushes nothing.
  PerPixelLayeredWindowBase();
  virtual ~PerPixelLayeredWindowBase() = default;
  PerPixelLayeredWindowBase(const PerPixelLayeredWindowBase&) = delete;
  PerPixelLayeredWindowBase& operator=(const PerPixelLayeredWindowBase&) = delete;

  virtual platform::HBITMAP GetBitmapHandle(vcl::TBitmap& bitmap) = 0;

  // Stores only; the next Present uses the values.
  void SetUseConstantAlpha(bool use) { use_constant_alpha_ = use; }
  void SetConstantAlpha(std::uint8_t alpha) { constant_alpha_ = alpha; }
  void SetUsePerPixelAlpha(bool use) { use_per_pixel_alpha_ = use; }
  void SetColorKey(platform::COLORREF key) { color_key_ = key; }
  void SetUseColorKey(bool use) { use_color_key_ = use; }
  void SetClickThrough(bool click_through) { click_through_ = click_through; }

  platform::COLORREF ColorKey() const { return color_key_; }
  bool UseColorKey() const { return use_color_key_; }
  bool ClickThrough() const { return click_through_; }
  bool UseConstantAlpha() const { return use_constant_alpha_; }
  std::uint8_t ConstantAlpha() const { return constant_alpha_; }
  bool UsePerPixelAlpha() const { return use_per_pixel_alpha_; }
  platform::UpdateLayeredWindowFunction UpdateLayeredWindowProc() const {
    return update_layered_window_;
  }

  // Pushes the bitmap to the window in the mode the settings choose.
  void Present(platform::HWND window, vcl::TBitmap& bitmap);
  // Shows the image last pushed to the window again with the current ConstantAlpha, without
  // handing it over again: the layered-window update without a source. Only with
  // UseConstantAlpha set and where the window system keeps the image (see
  // platform::LayeredAlphaUpdatesKeepImage); false otherwise or when the update failed, and
  // then the caller presents the bitmap.
  bool PresentAlpha(platform::HWND window);
  template <class Form>
  bool PresentFormAlpha(Form& form) {
    return PresentAlpha(form.Handle());
  }
  // Present to a form's window (anything with Handle() giving its HWND).
  template <class Form>
  void PresentForm(Form& form, vcl::TBitmap& bitmap) {
    Present(form.Handle(), bitmap);
  }

  // Sets the layered and input-transparent bits of the extended style to exactly these values,
  // touching no other bit; true when the style had to be written.
  bool SetLayeredStyle(platform::HWND window, bool layered, bool click_through);
  // Makes the window an ordinary window again; redraws it when its style changed.
  void RemoveLayering(platform::HWND window, bool clear_click_through);
  // One layered-window update: the window keeps its position and takes the image's size.
  void PushImage(platform::HWND window, platform::HBITMAP image, platform::BLENDFUNCTION blend,
                 platform::DWORD flags);
  // True when the image is 32-bit and UsePerPixelAlpha is set.
  bool IsAlphaImage(platform::HBITMAP image) const;

 private:
  platform::COLORREF color_key_ = 0xFFFFFFFF;
  bool use_color_key_ = false;
  bool click_through_ = false;
  bool use_constant_alpha_ = false;
  std::uint8_t constant_alpha_ = 255;
  bool use_per_pixel_alpha_ = false;
  platform::UpdateLayeredWindowFunction update_layered_window_ = nullptr;
};

// The maker for the class library's bitmaps.
class TPerPixelLayeredWindowMaker final : public PerPixelLayeredWindowBase {
 public:
  platform::HBITMAP GetBitmapHandle(vcl::TBitmap& bitmap) override;
};

}  // namespace gs
