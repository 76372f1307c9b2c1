#pragma once
// The prefix: one folder, like a Wine prefix, that holds what Windows keeps system-wide.
//   <prefix>/system.reg   the registry hive (HKEY_LOCAL_MACHINE), REGEDIT 5 text
//   <prefix>/system32/    the system folder (CSIDL_SYSTEM), drivers\ below it
//   <prefix>/drive_c/     drive C: (and drive_d/ ... for other letters)
//   <prefix>/state/       data that stand-ins keep between runs (simulated board values, ...)
// It is $SKYRAMP_PREFIX when set, otherwise $XDG_DATA_HOME/skyramp, otherwise
// ~/.local/share/skyramp. It is looked up on every call, so a test can point it at a fresh
// temporary folder; folders are created (mode 0700) on first need.
#include <filesystem>
#include <string>

#include "platform/core/api.h"

namespace platform {

PLATFORM_API std::filesystem::path PrefixFolder();
PLATFORM_API std::filesystem::path HiveFile();
PLATFORM_API std::filesystem::path SystemFolderNative();
PLATFORM_API std::filesystem::path StateFolder();
// The user's private folder for locks and sockets: platform/runtime_folder.h.

// The system folder as the system sees it (SHGetSpecialFolderPathW with CSIDL_SYSTEM),
// created when missing: a Windows path without a trailing backslash.
PLATFORM_API std::wstring SystemFolder();

// Makes a folder and its parents with mode 0700 (existing ones are left as they are).
PLATFORM_API bool EnsurePrivateFolder(const std::filesystem::path& folder);

}  // namespace platform
