#pragma once
// The two operations VmFlashInstall offers its host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flashcheck {

inline constexpr char kInstallerName[] = "\\install_flash_player_10_active_x.exe";
inline constexpr std::size_t kMaxCommandLine = 259;

// The installer's command line for a folder: the quoted installer path and " /s". Nullopt when
// the line would be longer than 259 characters, or when the folder holds a double quote (it
// would end the quoted path and add arguments of its own).
std::optional<std::string> InstallerCommandLine(std::string_view folder);

// Starts the installer without a console window and waits for it up to timeout_ms (0: no
// wait). 1 when it was started, 0 otherwise.
std::int32_t RunInstaller(const char* folder, std::uint32_t timeout_ms);

// The Flash check, and the install prompt when it fails; OK on the prompt opens the download
// page. Always 1.
std::int32_t CheckAndPrompt();

}  // namespace flashcheck
