#pragma once
// The channel's settings: registry values under HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\vmacpi,
// read at every AcpiInit.
//   "Board"   (text) the board file of the simulated board, a Windows path ("Z:\...") or a
//             native absolute path; absent or empty: the embedded default board
//   "Backend" (text) where the items come from: "simulated" (the simulated board), "sysfs"
//             (the machine's own firmware settings, sysfs_backend.h), "ppd" (the desktop's
//             power-profile service, linux/ppd_backend.h) or "auto" (the default): the
//             simulated board when "Board" names a board file, else the power-profile service
//             when one of its names is owned on the system bus, else sysfs (without a platform
//             profile its board has no level item, and the program says the model is not
//             supported). On Windows "auto" is the simulated board.
//   "SysfsRoot" (text) the sysfs backend's root folder, a Windows path or a native absolute
//             path; absent or empty: "/sys". Tests point it at a tree in the layout of sysfs.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suite/vmacpi/backend.h"

namespace vmacpi {

inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Skyramp\\vmacpi";
// The names the "Backend" setting takes (compared ignoring case), the default first; the one
// list that OpenBackend and skyramp-ctl's "backend" setting both read.
inline constexpr std::array<std::string_view, 4> kBackendNames = {"auto", "ppd", "sysfs",
                                                                  "simulated"};

struct Settings {
  std::wstring backend = L"auto";
  std::wstring board_file;  // empty: the embedded board
  std::wstring sysfs_root;  // empty: /sys
};

Settings ReadSettings();

// The backend the settings name; null, with the reasons in problems, when it cannot be had.
std::unique_ptr<Backend> OpenBackend(const Settings& settings, std::vector<std::string>& problems);

}  // namespace vmacpi
