#pragma once
// Whole small files: read with a size limit, replace atomically, and change under a lock.
// Readers of a file that is replaced atomically see the old or the new contents, never a
// half-written file; a process that watches the folder sees one rename per change.
//
// Nothing is lost: a file that exists but cannot be read whole (larger than its limit, not
// readable) is never replaced by a change, and a replaced file keeps its mode. Nothing is
// written through a link: the temporary file of a replacement is always made new (O_EXCL and
// O_NOFOLLOW; CREATE_NEW on Windows) under a name nobody can guess in advance, and a lock file
// that is a link is refused.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api.h"

namespace platform {

// A whole file as read: the bytes, or why there are none.
struct SmallFileRead {
  std::optional<std::string> bytes;
  bool missing = false;  // there is no file (nor anything else) under that name
  std::string problem;   // why it could not be read ("is larger than 16777216 bytes", ...)
};
PLATFORM_API SmallFileRead ReadSmallFile(const std::filesystem::path& file,
                                         std::uintmax_t max_bytes);

// The whole file; nullopt when it is missing, cannot be read or is larger than max_bytes.
PLATFORM_API std::optional<std::string> ReadFileLimited(const std::filesystem::path& file,
                                                        std::uintmax_t max_bytes);

// Writes the bytes to a new temporary file beside it, flushes them to the disk and renames
// that over the file, which keeps its mode. problem, when given, receives why it failed.
PLATFORM_API bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                      std::string* problem = nullptr);

// Copies a regular file over file the same way: a new temporary file beside it, renamed over
// it. The copy has the source's mode (Windows: CopyFileW, which gives it the source's
// attributes).
PLATFORM_API bool CopyFileAtomically(const std::filesystem::path& source,
                                     const std::filesystem::path& file);

// Whether this process may write the file (or create it, when it is missing) and replace it
// in its folder.
PLATFORM_API bool CanReplaceFile(const std::filesystem::path& file);

// Read, change and write as one step for every process that uses this call on the same file
// (an exclusive lock on <file>.lock). change receives the current contents (empty when the
// file is missing) and returns false to write nothing. A file that exists but cannot be read
// whole (larger than max_bytes, unreadable) is left as it is: change is not called and the
// result is false. problem, when given, receives why nothing was written (empty when change
// declined).
PLATFORM_API bool ModifyFileLocked(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                   const std::function<bool(std::string&)>& change,
                                   std::string* problem = nullptr);

// Appends the text to the file, creating it (never through a link) when it is missing: for
// logs, whose earlier lines are never rewritten.
PLATFORM_API bool AppendToFile(const std::filesystem::path& file, std::string_view text);

}  // namespace platform
