// The toast library (TileToast.so, "TileToast.dll").
// CreateShortcut installs the desktop entry that names the running program, so that the
// desktop shows its notifications under its name. DisplayToast shows the toast of a level: one
// desktop notification that each new level replaces (see notifier.h).
#include <cstdint>
#include <filesystem>

#include "platform/core/api.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process_info.h"
#include "suite/tiletoast/linux/notifier.h"
#include "suite/tiletoast/linux/shortcut.h"

namespace {

std::filesystem::path ProgramFile() {
  return platform::ToNativePath(platform::CurrentExecutablePath().Get());
}

// Made at the first toast; its thread ends when the library is unloaded or the process ends.
tiletoast::Notifier& TheNotifier() {
  static tiletoast::Notifier notifier;
  return notifier;
}

}  // namespace

SKYRAMP_EXPORT std::int32_t CreateShortcut() {
  const auto folder = tiletoast::ApplicationsFolder();
  if (!folder) {
    return 0;
  }
  return tiletoast::InstallDesktopEntry(*folder, ProgramFile()) ? 1 : 0;
}

SKYRAMP_EXPORT void DisplayToast(std::int32_t level, const wchar_t* text) {
  TheNotifier().Show(
      tiletoast::MakeToast(level, text ? text : L"", ProgramFile().parent_path() / "Resource"));
}
