#pragma once
// The rules of UpdateLayeredWindow that do not depend on where the pixels live: which calls are
// refused, where the source rectangle lies, how the window is moved, and the record of what a
// headless window was given. The Linux drawing layer and the Windows build (for headless
// windows) compose the pixels each from their own bitmaps.
#include <memory>
#include <optional>

#include "platform/user32/layered_window.h"

namespace platform::winsys {

// A call that passed the checks: the window's rectangle before the update and its new size.
struct LayeredTarget {
  RECT window{};
  SIZE size{};
};
// Nullopt for a call the system refuses: no such window, unknown flags, ULW_ALPHA without a
// blend, a window without WS_EX_LAYERED, or an empty size.
std::optional<LayeredTarget> CheckLayeredUpdate(HWND window, const SIZE* size,
                                                const BLENDFUNCTION* blend, DWORD flags);

// What to compose: the source rectangle in device coordinates and the mode with its values.
struct LayeredSource {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  COLORREF key = 0;
  BYTE constant_alpha = 255;
  bool per_pixel_alpha = false;
  DWORD mode = ULW_OPAQUE;  // ULW_ALPHA, ULW_COLORKEY or ULW_OPAQUE
};
// The source rectangle at source_point (null: 0, 0) plus the drawing origin, the size of the
// target, in a bitmap of source_size; nullopt when it does not lie wholly inside the bitmap.
std::optional<LayeredSource> PlaceLayeredSource(const POINT* source_point, POINT origin,
                                                SIZE source_size, SIZE target, COLORREF key,
                                                const BLENDFUNCTION* blend, DWORD flags);

// Moves the window to destination and gives it the target's size; a null destination or size
// keeps that.
void MoveLayeredWindow(HWND window, const LayeredTarget& target, const POINT* destination,
                       const SIZE* size);

// The headless window's record of its last image: the image as the mode makes it, before the
// whole-window alpha, and that alpha (LayeredWindowContent applies it when read), so that the
// alpha alone can change later. The record the window holds is handed out for writing over
// when its size is width x height.
std::shared_ptr<LayeredContent> LayeredContentToWrite(HWND window, int width, int height);
bool KeepLayeredContent(HWND window, std::shared_ptr<LayeredContent> content, BYTE alpha);
// The update without a source (only ULW_ALPHA's blend): the kept image at another alpha. False
// when the window has none, or when size is given and differs from the image's.
bool SetLayeredContentAlpha(HWND window, BYTE alpha, const SIZE* size);

}  // namespace platform::winsys
