/*
 * Builds the dialog template for the Flash Player download prompt, and a modal dialog class whose
 * constructor hands that template to the class library.
 */
#include "flashcheck/install_prompt.h"

namespace flashcheck {

platform::DialogTemplate InstallPromptTemplate() {
  using platform::DialogControlKind;
  platform::DialogTemplate dialog;
  dialog.caption = L"Warning";
  dialog.cx = 231;
  dialog.cy = 54;
  dialog.font = {L"Arial", 10, 400, false};
  dialog.centered = true;
  dialog.system_menu = true;
  // Cancel ends at 173 + 50 = 223 of the 231-unit width, and both buttons sit at y 33, ending at
  // 47 of the 54-unit height.
  dialog.controls = {
      {DialogControlKind::StaticText, kPromptTextId, 15, 15, 201, 8,
       L"Please install newest Flash Player, press OK to download it!",
       platform::DialogIcon::NoIcon},
      {DialogControlKind::DefaultPushButton, platform::IDOK, 120, 33, 50, 14, L"\u78BA\u5B9A",
       platform::DialogIcon::NoIcon},
      {DialogControlKind::PushButton, platform::IDCANCEL, 173, 33, 50, 14, L"\u53D6\u6D88",
       platform::DialogIcon::NoIcon},
  };
  return dialog;
}

// Each construction builds a fresh template by calling InstallPromptTemplate.
CFlashInstallPromptDlg::CFlashInstallPromptDlg() : vcl::ModalDialog(InstallPromptTemplate()) {}

}  // namespace flashcheck
