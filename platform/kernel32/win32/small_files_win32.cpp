// Small files on Windows: write to a temporary file, flush it, move it over the file; a lock
// on a lock file (LockFileEx) for read-modify-write.
#include <algorithm>

#include "platform/kernel32/file_lock.h"
#include "platform/kernel32/small_files.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

// Moves temporary over file. Windows refuses to replace a file while another handle has it
// open without delete sharing (a reader of the same file at that moment: the service daemon
// reading the board's values after a change, an indexer, a virus scanner); such readers hold
// it only briefly, so the move is tried again for a while before the write counts as failed.
bool ReplaceWithRetries(const std::wstring& temporary, const std::wstring& file) {
  constexpr int kAttempts = 100;
  constexpr ::DWORD kPauseMs = 2;
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(temporary.c_str(), file.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const ::DWORD error = ::GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
        attempt == kAttempts) {
      return false;
    }
    ::Sleep(kPauseMs);
  }
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
  const std::wstring temporary = file.wstring() + L".tmp";
  {
    win32::UniqueHandle out(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) {
      return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      ::DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      if (!::WriteFile(out.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
        out.reset();
        ::DeleteFileW(temporary.c_str());
        return false;
      }
      done += written;
    }
    if (!::FlushFileBuffers(out.get())) {
      out.reset();
      ::DeleteFileW(temporary.c_str());
      return false;
    }
  }
  if (!ReplaceWithRetries(temporary, file.wstring())) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

bool CanReplaceFile(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  const DWORD folder = ::GetFileAttributesW(file.parent_path().wstring().c_str());
  return folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY);
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lock_file) {
  const ::HANDLE file = ::CreateFileW(lock_file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  file_ = reinterpret_cast<std::intptr_t>(file);
  ::OVERLAPPED whole{};
  held_ = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole) != 0;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (file_ == -1) {
    return;
  }
  const auto file = reinterpret_cast<::HANDLE>(file_);
  if (held_) {
    ::OVERLAPPED whole{};
    ::UnlockFileEx(file, 0, 1, 0, &whole);
  }
  ::CloseHandle(file);
}

}  // namespace platform
