// The toast library (TileToast.so, "TileToast.dll"). CreateShortcut installs the desktop entry
// that names the running program, so that the desktop shows its notifications under its name.
#include <cstdint>

#include "platform/api.h"
#include "platform/paths.h"
#include "platform/process_info.h"
#include "suite/tiletoast/shortcut.h"

SKYRAMP_EXPORT std::int32_t CreateShortcut() {
  const auto folder = tiletoast::ApplicationsFolder();
  if (!folder) {
    return 0;
  }
  const auto program = platform::ToNativePath(platform::CurrentExecutablePath().Get());
  return tiletoast::InstallDesktopEntry(*folder, program) ? 1 : 0;
}
