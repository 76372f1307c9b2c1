#pragma once
// The install prompt of VmFlashInstall: dialog 101, asking the user to download Flash Player.
#include "platform/user32/dialog.h"
#include "vcl/dialog/modal_dialog.h"

namespace flashcheck {

inline constexpr int kPromptTextId = 1001;

// Dialog resource 101 (Chinese (Traditional)): "Warning", 231 x 54 dialog units, "Arial" 10
// points, a pop-up window with caption, system menu and modal frame, centred as the class
// library centres a dialog that does not place itself.
platform::DialogTemplate InstallPromptTemplate();

// OK and Cancel (and the close box) end the dialog with IDOK and IDCANCEL.
class CFlashInstallPromptDlg : public vcl::ModalDialog {
 public:
  CFlashInstallPromptDlg();
};

}  // namespace flashcheck
