#pragma once
// A modal dialog window on the X display: the dialog's controls laid out in pixels, drawn with
// Xft in the colours of a Windows dialog, and its own event loop on the calling thread. Buttons
// can be clicked, focused with Tab and the arrow keys and pressed with the space bar; Enter and
// Escape go through the dialog manager's rules (DialogRun), and so does the close box.
#include <X11/Xft/Xft.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/user32/dialog.h"
#include "platform/user32/dialog_units.h"
#include "platform/user32/x11/x11_session.h"
#include "platform/user32/x11/xft_text.h"

namespace platform::x11 {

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
  bool break_long_words = false;
  int initial_focus = -1;  // identifier of the button that has the focus first; -1: default
};

// The font a dialog template asks for, opened on the session (call with XftLock held).
std::unique_ptr<XftText> OpenDialogFont(X11Session& session, const DialogFont& font);
DialogBaseUnits MeasureBaseUnits(XftText& font);
DialogLayout LayoutFromTemplate(const DialogTemplate& dialog, const DialogBaseUnits& units);

class X11DialogWindow final : public DialogRun {
 public:
  X11DialogWindow(X11Session& session, XftText& font, DialogLayout layout,
                  const DialogTemplate& dialog, DialogEvents& events, HWND owner);
  ~X11DialogWindow() override;

  // Initialises the dialog, shows it unless it keeps itself hidden, and runs the loop until
  // the dialog ends.
  DialogOutcome Run();

  HWND Handle() const override { return static_cast<HWND>(window_); }
  bool Visible() const override { return mapped_; }

 private:
  struct Colours;
  void CaptionChanged() override;
  void ExtendedStyleChanged() override;
  void ApplyWindowType();
  void Dispatch(XEvent& event);
  void OnKey(XKeyEvent& key, bool press);
  void OnPointer(int x, int y, bool press, bool release);
  int ButtonAt(int x, int y) const;
  void MoveFocus(int step);
  int FocusedId() const;
  void Paint();
  void PaintButton(const LaidOutControl& control, int index);
  void PaintIcon(const LaidOutControl& control, unsigned long background_rgb);
  void Fill(int x, int y, int cx, int cy, unsigned long rgb);
  void Frame(int x, int y, int cx, int cy, unsigned long rgb);
  unsigned long Pixel(unsigned long rgb);
  XftColor* TextColour(unsigned long rgb);

  X11Session& session_;
  XftText& font_;
  DialogLayout layout_;
  Window window_ = 0;
  Pixmap buffer_ = 0;
  GC gc_ = nullptr;
  XftDraw* draw_ = nullptr;
  std::vector<std::pair<unsigned long, XftColor>> text_colours_;
  std::vector<int> buttons_;  // indexes into layout_.controls, in tab order
  int focus_ = -1;            // index into buttons_
  int hover_ = -1;
  int capture_ = -1;  // the button the mouse or space bar holds down
  bool capture_inside_ = false;
  bool show_focus_cues_ = false;
  bool mapped_ = false;
  Atom wm_delete_ = 0;
};

}  // namespace platform::x11
