#pragma once
// The desktop entry that names Skyramp to the desktop, so that its notifications are shown
// under the program's name: <applications>/skyramp.desktop, where applications is
// $XDG_DATA_HOME/applications (~/.local/share/applications by default).
#include <filesystem>
#include <optional>
#include <string>

namespace tiletoast {

inline constexpr const char* kDesktopEntryName = "skyramp.desktop";

// The folder of the user's desktop entries; nullopt when neither XDG_DATA_HOME nor HOME says.
std::optional<std::filesystem::path> ApplicationsFolder();

// The entry's text for the program file (a native path).
std::string DesktopEntry(const std::filesystem::path& program);

// Writes the entry into folder (made when missing) unless it already reads the same; the file
// is replaced as a whole, keeping its mode, never through a link. An entry that cannot be read
// whole is left as it is. False when it could not be written.
bool InstallDesktopEntry(const std::filesystem::path& folder, const std::filesystem::path& program);

}  // namespace tiletoast
