/*
 * Presents a bitmap on a layered window through UpdateLayeredWindow, which is resolved once from
 * user32. Present picks alpha blending, a colour key, or no layering from the instance's settings.
 * PresentAlpha changes only the constant alpha of the image already shown. SetLayeredStyle keeps
 * the two style bits in step.
 */
#include "app/gs/layered_window.h"

#include "platform/gdi32/gdi_handles.h"
#include "platform/kernel32/modules.h"
#include "platform/user32/window.h"
#include "vcl/bitmap.h"

namespace gs {
namespace {

// The two extended style bits managed here; all other bits of the extended style are preserved.
constexpr platform::DWORD kLayeringBits = platform::WS_EX_LAYERED | platform::WS_EX_TRANSPARENT;

}  // namespace

PerPixelLayeredWindowBase::PerPixelLayeredWindowBase() {
  // Looked up in the module already loaded into the process; it is not loaded here.
  if (const platform::HMODULE user32 = platform::GetModuleHandleW(L"user32.dll")) {
    // Set only when both the module and the export are found; PushImage and PresentAlpha check it
    // before calling.
    update_layered_window_ =
        platform::GetProc<platform::UpdateLayeredWindowFunction>(user32, "UpdateLayeredWindow");
  }
}

void PerPixelLayeredWindowBase::Present(platform::HWND window, vcl::TBitmap& bitmap) {
  const platform::HBITMAP image = GetBitmapHandle(bitmap);
  const bool alpha_image = IsAlphaImage(image);
  // Either setting leads here; the blend always carries AC_SRC_ALPHA, and a constant alpha
  // replaces the default 255.
  if (use_constant_alpha_ || alpha_image) {
    platform::BLENDFUNCTION blend{platform::AC_SRC_OVER, 0, 255, platform::AC_SRC_ALPHA};
    SetLayeredStyle(window, true, click_through_);
    if (use_constant_alpha_) {
      blend.SourceConstantAlpha = constant_alpha_;
    }
    PushImage(window, image, blend, platform::ULW_ALPHA);
  } else if (use_color_key_) {
    SetLayeredStyle(window, true, click_through_);
    PushImage(window, image, {platform::AC_SRC_OVER, 0, 255, platform::AC_SRC_ALPHA},
              platform::ULW_COLORKEY);
  } else {
    // Neither alpha nor key is in use: layering is dropped, but click-through keeps its setting.
    RemoveLayering(window, false);
  }
}

bool PerPixelLayeredWindowBase::PresentAlpha(platform::HWND window) {
  if (!use_constant_alpha_ || !update_layered_window_ ||
      !platform::LayeredAlphaUpdatesKeepImage(window)) {
    return false;
  }
  SetLayeredStyle(window, true, click_through_);
  platform::BLENDFUNCTION blend{platform::AC_SRC_OVER, 0, constant_alpha_, platform::AC_SRC_ALPHA};
  // Null DC, position, size and source leave the shown image as it is and change only the constant
  // alpha.
  return update_layered_window_(window, nullptr, nullptr, nullptr, nullptr, nullptr, color_key_,
                                &blend, platform::ULW_ALPHA) != platform::FALSE;
}

bool PerPixelLayeredWindowBase::SetLayeredStyle(platform::HWND window, bool layered,
                                                bool click_through) {
  const auto style =
      static_cast<platform::DWORD>(platform::GetWindowLongW(window, platform::GWL_EXSTYLE));
  const platform::DWORD want =
      (click_through ? platform::WS_EX_TRANSPARENT : 0) | (layered ? platform::WS_EX_LAYERED : 0);
  // Only the two managed bits are compared; the result tells whether the style was written.
  if ((style & kLayeringBits) == want) {
    return false;
  }
  platform::SetWindowLongW(window, platform::GWL_EXSTYLE,
                           static_cast<platform::LONG>((style & ~kLayeringBits) | want));
  return true;
}

void PerPixelLayeredWindowBase::RemoveLayering(platform::HWND window, bool clear_click_through) {
  // A redraw is requested only when the style really changed.
  if (SetLayeredStyle(window, false, clear_click_through ? false : click_through_)) {
    platform::RedrawWindow(window, nullptr, nullptr,
                           platform::RDW_INVALIDATE | platform::RDW_ERASE |
                               platform::RDW_ALLCHILDREN | platform::RDW_FRAME);
  }
}

void PerPixelLayeredWindowBase::PushImage(platform::HWND window, platform::HBITMAP image,
                                          platform::BLENDFUNCTION blend, platform::DWORD flags) {
  const platform::WindowDc screen(window);
  const platform::UniqueDc memory(platform::CreateCompatibleDC(screen.get()));
  platform::RECT rect{};
  // The current screen position is passed as the destination, so the update does not move the
  // window.
  platform::GetWindowRect(window, &rect);
  platform::POINT destination{rect.left, rect.top};
  platform::BITMAP info{};
  platform::GetObjectW(image, sizeof info, &info);
  platform::SIZE size{info.bmWidth, info.bmHeight};
  platform::POINT source{0, 0};
  const platform::ScopedSelect<platform::HBITMAP> select(memory.get(), image);
  if (update_layered_window_) {
    update_layered_window_(window, screen.get(), &destination, &size, memory.get(), &source,
                           color_key_, &blend, flags);
  }
}

bool PerPixelLayeredWindowBase::IsAlphaImage(platform::HBITMAP image) const {
  platform::BITMAP info{};
  // A 32-bit image counts as alpha only when use_per_pixel_alpha_ is set; an image that GetObjectW
  // cannot describe never counts.
  return platform::GetObjectW(image, sizeof info, &info) != 0 && info.bmBitsPixel == 32 &&
         use_per_pixel_alpha_;
}

platform::HBITMAP TPerPixelLayeredWindowMaker::GetBitmapHandle(vcl::TBitmap& bitmap) {
  return bitmap.Handle();
}

}  // namespace gs
