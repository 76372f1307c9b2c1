#pragma once
// Whole small files: read with a size limit, replace atomically, and change under a lock.
// Readers of a file that is replaced atomically see the old or the new contents, never a
// half-written file; a process that watches the folder sees one rename per change.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api.h"

namespace platform {

// The whole file; nullopt when it is missing, cannot be read or is larger than max_bytes.
PLATFORM_API std::optional<std::string> ReadFileLimited(const std::filesystem::path& file,
                                                        std::uintmax_t max_bytes);

// Writes the bytes to <file>.tmp, flushes them to the disk and renames that over the file.
PLATFORM_API bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Whether this process may write the file (or create it, when it is missing) and replace it
// in its folder.
PLATFORM_API bool CanReplaceFile(const std::filesystem::path& file);

// Read, change and write as one step for every process that uses this call on the same file
// (an exclusive lock on <file>.lock). change receives the current contents (empty when the
// file is missing or larger than max_bytes) and returns false to write nothing.
PLATFORM_API bool ModifyFileLocked(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                   const std::function<bool(std::string&)>& change);

}  // namespace platform
