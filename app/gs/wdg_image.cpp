/*
 * Implements the image widget. It owns a picture bitmap and follows that bitmap's size through its
 * change event. It draws the picture by DrawMode through the bitmap operations, premultiplying a
 * copy where the mode holds straight alpha. PaintOntoBlank is the copying shortcut for a picture
 * that alone fills the widget.
 */
#include "app/gs/wdg_image.h"

#include <algorithm>
#include <climits>

#include "app/gs/arithmetic.h"

namespace gs {
namespace {

// A premultiplied copy of a picture kept with straight alpha.
std::unique_ptr<vcl::TBitmap> Premultiplied(vcl::TBitmap& picture) {
  // Assign copies the picture, so the widget's own picture keeps straight alpha.
  auto copy = std::make_unique<vcl::TBitmap>();
  copy->Assign(&picture);
  PremultiplyBitmap(*copy);
  return copy;
}

// The part of the target a picture drawn at origin covers; from receives the picture's point
// drawn at the rectangle's top-left corner.
Rect PictureBlendRect(const vcl::TBitmap& target, Point origin, const vcl::TBitmap& picture,
                      Point& from) {
  // The far corner is summed in long long before Saturate, so the int addition of origin and
  // picture size cannot overflow.
  return ClipBlendRect(
      target,
      {origin.x, origin.y, Saturate(static_cast<long long>(origin.x) + picture.Width()),
       Saturate(static_cast<long long>(origin.y) + picture.Height())},
      picture, from);
}

}  // namespace

WdgImage::WdgImage() : picture_(std::make_unique<vcl::TBitmap>()) {
  // Every change of the picture, such as an Assign, reaches PictureChanged.
  picture_->OnChange = [this](vcl::TBitmap&) { PictureChanged(); };
}

WdgImage::~WdgImage() {
  // Cleared before picture_ is destroyed, so the lambda holding this is not called during
  // destruction.
  picture_->OnChange = nullptr;
}

void WdgImage::Paint(vcl::TBitmap& target, Point origin) {
  DrawPicture(target, origin, *picture_);
}

bool WdgImage::PaintOntoBlank(vcl::TBitmap& target, Point origin) {
  vcl::TBitmap& picture = *picture_;
  const bool target32 =
      target.PixelFormat() == vcl::pf32bit || target.PixelFormat() == vcl::pfDevice;
  // Only full-alpha premultiplied drawing onto a 32-bit or device target amounts to a plain copy.
  if (DrawMode() != 2 || Alpha() != 255 || picture.PixelFormat() != vcl::pf32bit || !target32) {
    return false;
  }
  // The rectangle DrawPicture would blend, which must be the whole of the widget's rectangle
  // within the target.
  Point from{0, 0};
  const Rect rect = PictureBlendRect(target, origin, picture, from);
  // The widget's rectangle clipped to the target. Example: origin.x -5, width 20, target width 100
  // gives left 0, right 15; the picture must reach those same edges.
  const Rect whole{
      std::max(origin.x, 0), std::max(origin.y, 0),
      Saturate(std::min<long long>(static_cast<long long>(origin.x) + Width(), target.Width())),
      Saturate(std::min<long long>(static_cast<long long>(origin.y) + Height(), target.Height()))};
  if (rect.left != whole.left || rect.top != whole.top || rect.right != whole.right ||
      rect.bottom != whole.bottom || rect.right <= rect.left || rect.bottom <= rect.top) {
    return false;
  }
  PutBitmapOnCanvas(target.Canvas(), rect, picture, from);
  return true;
}

void WdgImage::PictureChanged() {
  // An empty picture leaves the size as it is. SetWidth and SetHeight each go through SetBounds,
  // so each changed side can raise OnResized.
  if (!auto_size_ || picture_->Width() <= 0 || picture_->Height() <= 0) {
    return;
  }
  if (picture_->Width() != Width()) {
    SetWidth(picture_->Width());
  }
  if (picture_->Height() != Height()) {
    SetHeight(picture_->Height());
  }
}

void WdgImage::DrawPicture(vcl::TBitmap& target, Point origin, vcl::TBitmap& picture) {
  Point from{0, 0};
  const Rect rect = PictureBlendRect(target, origin, picture, from);
  // Only pf32bit counts here; a pfDevice target takes the soft path.
  const bool target32 = target.PixelFormat() == vcl::pf32bit;
  switch (DrawMode()) {
    case 2:
      BlendBitmap(target, rect, picture, from, Alpha());
      return;
    case 0:
      // Copy mode on a 32-bit target places the premultiplied copy without using Alpha.
      if (target32) {
        PutBitmapOnCanvas(target.Canvas(), rect, *Premultiplied(picture), from);
      } else {
        BlendBitmapSoft(target, rect, picture, from, Alpha());
      }
      return;
    default:
      if (target32) {
        BlendBitmap(target, rect, *Premultiplied(picture), from, Alpha());
      } else {
        BlendBitmapSoft(target, rect, picture, from, Alpha());
      }
      return;
  }
}

}  // namespace gs
