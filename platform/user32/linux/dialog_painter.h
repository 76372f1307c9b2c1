#pragma once
// Draws a dialog or message box with the drawing layer (gdi32): its controls laid out in
// pixels, in the colours of a Windows dialog, with DrawText in the dialog's font (fontconfig
// finds a face for the characters the font lacks), into a 32-bit bitmap that the window
// system shows. The same text stack measures the dialog's base units and lays message boxes
// out, so what is measured is what is drawn.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi32/gdi_handles.h"
#include "platform/user32/dialog.h"
#include "platform/user32/dialog_units.h"

namespace platform {

struct LaidOutControl {
  DialogControlKind kind = DialogControlKind::StaticText;
  int id = -1;
  PixelRect rect;
  std::wstring text;
  DialogIcon icon = DialogIcon::NoIcon;
};

struct DialogLayout {
  int width = 0;  // client size in pixels
  int height = 0;
  std::vector<LaidOutControl> controls;
  // Message boxes: the part above this line is white, the buttons sit on the face colour
  // below it. -1: the whole dialog has the face colour.
  int band_top = -1;
  // How static texts are drawn (DrawText's format): a dialog's static control breaks between
  // words; a message box also breaks a word longer than a line and shows '&' as it is.
  UINT text_format = 0x10;  // DT_WORDBREAK
  int initial_focus = -1;   // identifier of the button that has the focus first; -1: default
};

// What the user is doing with the push buttons; each is an index into the layout's controls,
// or -1.
struct ButtonLook {
  int focus = -1;           // the focused button, which also acts as the default one
  int hover = -1;           // under the mouse
  int pressed = -1;         // held down by the mouse or the space bar, with the mouse still on it
  bool focus_cues = false;  // the dotted focus rectangle (shown once the keyboard is used)
};

// The base units of a dialog in its font; the layout of a dialog template in pixels.
DialogLayout LayoutFromTemplate(const DialogTemplate& dialog, const DialogBaseUnits& units);

class DialogPainter {
 public:
  // Null when the drawing layer cannot make a context (no memory).
  static std::unique_ptr<DialogPainter> Create(const DialogFont& font);
  DialogPainter(const DialogPainter&) = delete;
  DialogPainter& operator=(const DialogPainter&) = delete;

  // Whether a face was found for the font at all (without one, text takes room and draws
  // nothing).
  bool HasFace() const;
  DialogBaseUnits BaseUnits();
  int LineHeight();
  // The extent of text drawn with format (DrawText's) in a rectangle width pixels wide.
  SIZE Measure(std::wstring_view text, int width, UINT format);

  // Paints the whole dialog into the bitmap, which takes the layout's size. False when the
  // bitmap cannot be made.
  bool Paint(const DialogLayout& layout, const ButtonLook& look);
  // The last painting: rows from the top, bytes blue, green, red, (unused).
  const std::uint8_t* Pixels() const { return static_cast<const std::uint8_t*>(bits_); }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 4; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  DialogPainter(UniqueDc dc, UniqueFont font);
  bool Resize(int width, int height);
  void Fill(int x, int y, int cx, int cy, COLORREF colour);
  void Frame(int x, int y, int cx, int cy, COLORREF colour);
  void DottedFrame(int x, int y, int cx, int cy, COLORREF colour);
  void PaintText(const LaidOutControl& control, UINT format);
  void PaintButton(const LaidOutControl& control, int index, const ButtonLook& look);
  void PaintIcon(const LaidOutControl& control, COLORREF background);

  // Declared first, so it goes last: the context lets go of it when it is deleted.
  UniqueBitmap bitmap_;
  UniqueDc dc_;
  UniqueFont font_;
  HBITMAP previous_bitmap_ = nullptr;
  void* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace platform
