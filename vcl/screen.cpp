/*
 * Reports the primary monitor's size in pixels from system metrics, through a single
 * function-local static TScreen.
 */
#include "vcl/screen.h"

#include "platform/user32/window.h"

namespace vcl {

int TScreen::Width() const {
  return platform::GetSystemMetrics(platform::SM_CXSCREEN);
}
int TScreen::Height() const {
  return platform::GetSystemMetrics(platform::SM_CYSCREEN);
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

}  // namespace vcl
