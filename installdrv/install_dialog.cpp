#include "installdrv/install_dialog.h"

#include "installdrv/installation.h"

namespace installdrv {
namespace {

constexpr wchar_t kTitle[] = L"VEMO Install Channel Driver";

}  // namespace

platform::DialogTemplate InstallDialogTemplate() {
  platform::DialogTemplate dialog;
  dialog.caption = kTitle;
  dialog.cx = 123;
  dialog.cy = 41;
  dialog.font = {L"Segoe UI Symbol", 10, 400, false};
  dialog.centered = true;
  dialog.system_menu = false;
  return dialog;
}

CVmInstallDriverDlg::CVmInstallDriverDlg() : vcl::ModalDialog(InstallDialogTemplate()) {}

bool CVmInstallDriverDlg::OnInitDialog() {
  vcl::ModalDialog::OnInitDialog();
  // The dialog has no icon or menu to set up here: it is never seen.
  ModifyStyleEx(0, platform::kDialogExNoActivate | platform::kDialogExToolWindow);
  SetWindowText(kTitle);
  RunInstallation();  // its outcome is not looked at
  PostQuitMessage(kQuitCode);
  return true;
}

bool CVmInstallDriverDlg::PreTranslateKey(platform::DialogKey) {
  return true;
}

void CVmInstallDriverDlg::OnWindowPosChanging(platform::WindowPosChange& change) {
  change.show_window = false;
}

}  // namespace installdrv
