#pragma once
// The channel's settings: registry values under HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\vmacpi,
// read at every AcpiInit.
//   "Board"   (text) the board file of the simulated board, a Windows path ("Z:\...") or a
//             native absolute path; absent or empty: the embedded default board
//   "Backend" (text) where the items come from; "simulated" (the default) is the only one yet
#include <memory>
#include <string>
#include <vector>

#include "suite/vmacpi/backend.h"

namespace vmacpi {

inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Skyramp\\vmacpi";

struct Settings {
  std::wstring backend = L"simulated";
  std::wstring board_file;  // empty: the embedded board
};

Settings ReadSettings();

// The backend the settings name; null, with the reasons in problems, when it cannot be had.
std::unique_ptr<Backend> OpenBackend(const Settings& settings, std::vector<std::string>& problems);

}  // namespace vmacpi
