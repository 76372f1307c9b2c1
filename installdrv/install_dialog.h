#pragma once
// CVmInstallDriverDlg: the tool's only window, dialog 102 ("VEMO Install Channel Driver"). It is
// never shown: its initialisation runs the installation and posts the quit message that ends
// the program, and it removes the show flag from every change of its window position. Enter
// and Escape are swallowed so that nothing ends it early.
#include "platform/user32/dialog.h"
#include "vcl/dialog/modal_dialog.h"

namespace installdrv {

inline constexpr int kQuitCode = 18;

// Dialog resource 102: 123 x 41 dialog units, "Segoe UI Symbol" 10 points, centred, modal
// frame, no controls.
platform::DialogTemplate InstallDialogTemplate();

class CVmInstallDriverDlg : public vcl::ModalDialog {
 public:
  CVmInstallDriverDlg();

 protected:
  bool OnInitDialog() override;
  bool PreTranslateKey(platform::DialogKey key) override;
  void OnWindowPosChanging(platform::WindowPosChange& change) override;
};

}  // namespace installdrv
