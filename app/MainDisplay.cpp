// TMainForm: the level pictures and the display of a level.
//
// Not drawn yet: the overlay (the labelled pictures, the picture widget, the layered window and
// the fades) and the toasts come with the level display. Until then the form keeps its
// designed size and ShowLevel only records the level it would show.
#include "app/Main.h"

namespace skyramp {

// GDI+ decodes the level pictures; it is started once and never shut down.
void TMainForm::StartGdiplus() {
  gdiplus_token_ = 0;
}

void TMainForm::LoadLevelPictures() {}

void TMainForm::ShowLevel(vcl::TMessage& message) {
  // lParam is taken as a signed 32-bit level and held to the pictures.
  std::int32_t level = message.LParam;
  if (level < 0) {
    level = 0;
  } else if (level >= kLevelPictureCount) {
    level = kLevelPictureCount - 1;
  }
  levels_shown_.push_back(level);
}

void TMainForm::RepaintOverlay() {}

void TMainForm::FormShow(vcl::TObject*) {
  RepaintOverlay();
}

void TMainForm::FormPaint(vcl::TObject*) {
  RepaintOverlay();
}

}  // namespace skyramp
