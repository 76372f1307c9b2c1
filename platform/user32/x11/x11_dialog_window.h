#pragma once
// A modal dialog window on the X display: the dialog's controls laid out in pixels, painted by
// the drawing layer (DialogPainter) and shown as an image, and its own event loop on the
// calling thread. Buttons can be clicked, focused with Tab and the arrow keys and pressed with
// the space bar; Enter and Escape go through the dialog manager's rules (DialogRun), and so
// does the close box.
#include <memory>
#include <string>
#include <vector>

#include "platform/user32/dialog.h"
#include "platform/user32/linux/dialog_painter.h"
#include "platform/user32/x11/x11_session.h"

namespace platform::x11 {

class X11DialogWindow final : public DialogRun {
 public:
  X11DialogWindow(X11Session& session, DialogPainter& painter, DialogLayout layout,
                  const DialogTemplate& dialog, DialogEvents& events, HWND owner);
  ~X11DialogWindow() override;

  // Initialises the dialog, shows it unless it keeps itself hidden, and runs the loop until
  // the dialog ends.
  DialogOutcome Run();

  HWND Handle() const override { return static_cast<HWND>(window_); }
  bool Visible() const override { return mapped_; }

 private:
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
  void Present();
  unsigned long Pixel(unsigned long rgb);

  X11Session& session_;
  DialogPainter& painter_;
  DialogLayout layout_;
  Window window_ = 0;
  GC gc_ = nullptr;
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
