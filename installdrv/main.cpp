// VmInstallDrv: installs the drivers of the ACPI channel from the folder it is started in.
#include "installdrv/install_app.h"

int main() {
  installdrv::CVmHookAudioApp app;
  return app.Run();
}
