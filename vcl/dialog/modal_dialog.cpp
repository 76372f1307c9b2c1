/*
 * Adapts the platform dialog host's callbacks to the virtual handlers that a derived dialog
 * overrides. DoModal passes the template, the owner and this object to RunModal. Each callback
 * first records the live window in window_, so the window operations can reach the window while
 * the dialog runs. After RunModal returns, the pointer is cleared and any quit code is kept and
 * passed on to DialogApp.
 */
#include "vcl/dialog/modal_dialog.h"

#include "vcl/dialog/dialog_app.h"

namespace vcl {

ModalDialog::ModalDialog(platform::DialogTemplate dialog_template, platform::HWND owner)
    : template_(std::move(dialog_template)), owner_(owner) {}

int ModalDialog::DoModal() {
  // Clears the quit code of an earlier run, so QuitCode reports only this run.
  quit_code_.reset();
  const platform::DialogOutcome outcome =
      platform::CurrentDialogHost().RunModal(template_, owner_, *this);
  // The host's window is gone once RunModal returns; clearing the pointer turns the window
  // operations into no-ops and makes GetWindowText fall back to the template caption.
  window_ = nullptr;
  quit_code_ = outcome.quit_code;
  // Only a run ended by a quit message reaches DialogApp; a run ended by EndDialog leaves
  // quit_code_ empty.
  if (outcome.quit_code) {
    DialogApp::NoteQuitMessage(*outcome.quit_code);
  }
  return outcome.result;
}

void ModalDialog::OnInit(platform::DialogWindow& window) {
  window_ = &window;
  OnInitDialog();
}

bool ModalDialog::OnKey(platform::DialogWindow& window, platform::DialogKey key) {
  window_ = &window;
  return PreTranslateKey(key);
}

void ModalDialog::OnCommand(platform::DialogWindow& window, int id) {
  window_ = &window;
  // IDOK and IDCANCEL go to OnOK and OnCancel, whose defaults end the dialog with that id as the
  // result; every other id goes to OnCommand(int).
  if (id == platform::IDOK) {
    OnOK();
  } else if (id == platform::IDCANCEL) {
    OnCancel();
  } else {
    OnCommand(id);
  }
}

void ModalDialog::OnWindowPosChanging(platform::DialogWindow& window,
                                      platform::WindowPosChange& change) {
  window_ = &window;
  OnWindowPosChanging(change);
}

void ModalDialog::EndDialog(int result) {
  if (window_) {
    window_->End(result);
  }
}

void ModalDialog::PostQuitMessage(int code) {
  if (window_) {
    window_->PostQuit(code);
  }
}

void ModalDialog::SetWindowText(std::wstring_view text) {
  if (window_) {
    window_->SetCaption(text);
  }
}

std::wstring ModalDialog::GetWindowText() const {
  return window_ ? window_->Caption() : template_.caption;
}

void ModalDialog::ModifyStyleEx(platform::DWORD remove, platform::DWORD add) {
  if (window_) {
    window_->ModifyExtendedStyle(remove, add);
  }
}

platform::DWORD ModalDialog::GetExStyle() const {
  return window_ ? window_->ExtendedStyle() : 0;
}

platform::HWND ModalDialog::GetSafeHwnd() const {
  return window_ ? window_->Handle() : platform::kNoWindow;
}

}  // namespace vcl
