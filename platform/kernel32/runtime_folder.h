#pragma once
// The user's runtime folder: where the suite's programs keep their locks, sockets and notes
// (the single-instance locks, vmsyssvr's and casesim's sockets, the ACPI channel's note of its
// last write). It is $SKYRAMP_RUNTIME_DIR when set (tests and the demo point it at a folder of
// their own), otherwise $XDG_RUNTIME_DIR/skyramp, or <prefix>/run without a runtime directory
// (<prefix>\run on Windows). It is made with mode 0700 when missing.
//
// Every component takes it through RuntimeFolder(), which checks it on every call: a folder
// another user could write to would let them put a link or a socket of theirs where a program
// of this user writes or connects. A folder that may not be used is refused with the reason,
// which the debugger output also says once.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/api.h"

namespace platform {

// The runtime folder when it may be used; nullopt, with the reason in problem, when not.
PLATFORM_API std::optional<std::filesystem::path> RuntimeFolder(std::string* problem = nullptr);

// Where the runtime folder is, unchecked and not made: for messages, and for a caller that
// checks the folder itself (PrivateFolderProblem) before using it.
PLATFORM_API std::filesystem::path RuntimeFolderPath();

// Why folder may not hold a user's private files, or nullopt when it may: it must be a folder,
// not a link to one, that belongs to this user and that neither the group nor others may
// write to. (On Windows: a folder that is no reparse point; its access is the one it inherits
// from the user's profile.)
PLATFORM_API std::optional<std::string> PrivateFolderProblem(const std::filesystem::path& folder);

}  // namespace platform
