#include "installdrv/install_app.h"

#include "installdrv/install_dialog.h"
#include "platform/kernel32/named_mutex.h"

namespace installdrv {

bool CVmHookAudioApp::InitInstance() {
  const platform::NamedMutex instance(kInstanceMutex);
  if (!instance.Valid() || instance.AlreadyExists()) {
    return false;
  }
  // The common controls and the application need no setting up on this platform.
  CVmInstallDriverDlg dialog;
  dialog.DoModal();
  return false;
}

}  // namespace installdrv
