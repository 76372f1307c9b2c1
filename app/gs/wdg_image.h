#pragma once
// A widget that shows one picture, blended into the target at the widget's place.
#include <memory>

#include "app/gs/widget.h"

namespace gs {

class WdgImage : public GsWidget {
 public:
  WdgImage();
  ~WdgImage() override;

  // The picture the widget shows, owned by the widget. Assign another bitmap to it to change
  // it; with AutoSize the widget then takes the picture's size.
  vcl::TBitmap& Picture() { return *picture_; }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size) { auto_size_ = auto_size; }

  void Paint(vcl::TBitmap& target, Point origin) override;

  // A premultiplied 32-bit picture drawn at full alpha ("over", DrawMode 2) onto a blank
  // 32-bit target is the picture itself: where it covers the widget's rectangle, it is copied.
  bool PaintOntoBlank(vcl::TBitmap& target, Point origin) override;

  // Follows the picture's size when AutoSize is set and the picture is not empty.
  void PictureChanged();
  // Draws picture with its top-left corner at origin by DrawMode (see GsWidget::DrawMode).
  void DrawPicture(vcl::TBitmap& target, Point origin, vcl::TBitmap& picture);

 private:
  std::unique_ptr<vcl::TBitmap> picture_;
  bool auto_size_ = true;
};

}  // namespace gs
