// Small files on Windows: write to a temporary file, flush it, move it over the file; a lock
// on a lock file (LockFileEx) for read-modify-write.
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/small_files.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/win32/windows_api.h"

namespace platform {

// Returns nullopt for a missing, unreadable or oversized file. The size is checked before reading,
// so a large file is never loaded.
std::optional<std::string> ReadFileLimited(const std::filesystem::path& file,
                                           std::uintmax_t max_bytes) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > max_bytes) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string bytes = std::move(text).str();
  if (bytes.size() > max_bytes) {  // grew since it was measured
    return std::nullopt;
  }
  return bytes;
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  // The temporary sits in the same folder as the file, so the final move is a rename within one
  // volume.
  const std::wstring temporary = file.wstring() + L".tmp";
  {
    // Share mode 0 keeps any other handle from opening the temporary while it is being written.
    win32::UniqueHandle out(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) {
      return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      ::DWORD written = 0;
      // Writes at most 1 MiB at a time, so each count fits a DWORD. A write that reports zero
      // bytes counts as failure, so the loop cannot spin.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      if (!::WriteFile(out.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
        // The handle is closed first because a file opened without delete sharing cannot be
        // deleted while that handle is open.
        out.reset();
        ::DeleteFileW(temporary.c_str());
        return false;
      }
      done += written;
    }
    // The contents reach the disk before the rename, so the replaced file never points at
    // unwritten data.
    if (!::FlushFileBuffers(out.get())) {
      out.reset();
      ::DeleteFileW(temporary.c_str());
      return false;
    }
  }
  // Readers see either the old file or the whole new one. MOVEFILE_WRITE_THROUGH returns only
  // after the move itself is flushed.
  if (!::MoveFileExW(temporary.c_str(), file.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

// A missing file counts as replaceable as long as its folder exists; a read-only file does not.
bool CanReplaceFile(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  const DWORD folder = ::GetFileAttributesW(file.parent_path().wstring().c_str());
  return folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY);
}

bool ModifyFileLocked(const std::filesystem::path& file, std::uintmax_t max_bytes,
                      const std::function<bool(std::string&)>& change) {
  const std::wstring lock_name = file.wstring() + L".lock";
  // OPEN_ALWAYS creates the lock file on first use. The lock lives in its own file because the
  // data file is swapped out by the rename.
  win32::UniqueHandle lock(::CreateFileW(lock_name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  OVERLAPPED whole{};
  // Locks one byte exclusively. Without LOCKFILE_FAIL_IMMEDIATELY, this waits until any other
  // holder unlocks.
  if (!lock || !::LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    return false;
  }
  // A missing, unreadable or oversized file reaches change as empty text. If change returns false,
  // nothing is written and the call returns false.
  std::string contents = ReadFileLimited(file, max_bytes).value_or(std::string());
  bool written = false;
  if (change(contents)) {
    written = WriteFileAtomically(file, contents);
  }
  ::UnlockFileEx(lock.get(), 0, 1, 0, &whole);
  return written;
}

}  // namespace platform
