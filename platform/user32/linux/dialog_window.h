#pragma once
// A modal dialog (or message box) as an ordinary window of the window system: class "#32770",
// a dialog frame (DS_MODALFRAME, with a close box when it has a system menu), centred on the
// primary monitor, owned by its owner. Its handler paints it with the drawing layer
// (DialogPainter) and acts on the window messages of the keyboard and the mouse: buttons can
// be clicked, focused with Tab and the arrow keys and pressed with the space bar; Enter and
// Escape go through the dialog manager's rules (DialogRun), and so does the close box.
//
// Its modal loop is the thread's message loop (GetMessageW / DispatchMessageW), as the modal
// loops of Windows are: while the dialog is up the thread answers what other threads and
// programs send to its windows and dispatches what is posted to them. A quit request (WM_QUIT)
// ends the dialog as PostQuitMessage would, and is posted again for the loop outside it;
// losing the display sends one (kDisplayLostExitCode).
#include <optional>

#include "platform/user32/dialog.h"
#include "platform/user32/linux/dialog_painter.h"
#include "platform/user32/window.h"

namespace platform {

class ModalDialogWindow final : public DialogRun, public WindowHandler {
 public:
  ModalDialogWindow(DialogPainter& painter, DialogLayout layout, const DialogTemplate& dialog,
                    DialogEvents& events, HWND owner);
  ~ModalDialogWindow() override;
  ModalDialogWindow(const ModalDialogWindow&) = delete;
  ModalDialogWindow& operator=(const ModalDialogWindow&) = delete;

  // Makes the window, initialises the dialog, shows it unless it keeps itself hidden, and runs
  // the loop until the dialog ends. Nullopt when the window system cannot make the window.
  std::optional<DialogOutcome> Run();

  HWND Handle() const override { return window_; }
  bool Visible() const override;
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void CaptionChanged() override;
  void ExtendedStyleChanged() override;
  void OnKey(UINT vk, bool press);
  void OnPointer(int x, int y, bool press, bool release);
  int ButtonAt(int x, int y) const;
  void MoveFocus(int step);
  int FocusedId() const;
  void Repaint();
  void Paint();

  DialogPainter& painter_;
  DialogLayout layout_;
  HWND owner_;
  HWND window_{};
  std::vector<int> buttons_;  // indexes into layout_.controls, in tab order
  int focus_ = -1;            // index into buttons_
  int hover_ = -1;
  int capture_ = -1;  // the button the mouse or space bar holds down
  bool capture_inside_ = false;
  bool show_focus_cues_ = false;
  bool shift_ = false;  // as the key messages told
};

}  // namespace platform
