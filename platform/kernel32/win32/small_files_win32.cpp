// Small files on Windows: write to a new temporary file, flush it, move it over the file; a
// lock on a lock file (LockFileEx) for read-modify-write.
#include <algorithm>
#include <cstdio>
#include <random>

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

// A name beside file that nobody can guess in advance.
std::wstring TemporaryName(const std::filesystem::path& file) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  wchar_t suffix[24];
  std::swprintf(suffix, 24, L".tmp-%016llx", static_cast<unsigned long long>(random()));
  return file.wstring() + suffix;
}

// True when the open handle is a reparse point (a link) rather than a file.
bool IsReparsePoint(::HANDLE handle) {
  ::BY_HANDLE_FILE_INFORMATION information{};
  return !::GetFileInformationByHandle(handle, &information) ||
         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string Failed(const std::filesystem::path& file, const char* what) {
  return file.string() + " cannot be written (" + what + ": error " +
         std::to_string(::GetLastError()) + ")";
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* problem) {
  // The attributes that the file carries over to the new one.
  constexpr ::DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE;
  const ::DWORD existing = ::GetFileAttributesW(file.wstring().c_str());
  const ::DWORD attributes = existing != INVALID_FILE_ATTRIBUTES &&
                                     (existing & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                                     (existing & kKept) != 0
                                 ? existing & kKept
                                 : FILE_ATTRIBUTE_NORMAL;
  std::wstring temporary;
  {
    // Made new (CREATE_NEW): nothing that stands under the name, a link neither, is opened.
    win32::UniqueHandle out;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
      temporary = TemporaryName(file);
      out.reset(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes,
                              nullptr));
      if (!out && ::GetLastError() != ERROR_FILE_EXISTS) {
        break;
      }
    }
    if (!out) {
      if (problem) {
        *problem = Failed(file, "a temporary file");
      }
      return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      ::DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      if (!::WriteFile(out.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
        if (problem) {
          *problem = Failed(file, "writing");
        }
        out.reset();
        ::DeleteFileW(temporary.c_str());
        return false;
      }
      done += written;
    }
    if (!::FlushFileBuffers(out.get())) {
      if (problem) {
        *problem = Failed(file, "flushing");
      }
      out.reset();
      ::DeleteFileW(temporary.c_str());
      return false;
    }
  }
  if (!ReplaceWithRetries(temporary, file.wstring())) {
    if (problem) {
      *problem = Failed(file, "replacing");
    }
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& file) {
  return ::CopyFileW(source.wstring().c_str(), file.wstring().c_str(), FALSE) != 0;
}

bool CanReplaceFile(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  const DWORD folder = ::GetFileAttributesW(file.parent_path().wstring().c_str());
  return folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY);
}

bool AppendToFile(const std::filesystem::path& file, std::string_view text) {
  win32::UniqueHandle out(::CreateFileW(
      file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!out || IsReparsePoint(out.get())) {
    return false;
  }
  while (!text.empty()) {
    ::DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!::WriteFile(out.get(), text.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lock_file) {
  // The link itself is opened, not what it names, and then refused.
  const ::HANDLE file = ::CreateFileW(
      lock_file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    problem_ = "error " + std::to_string(::GetLastError());
    return;
  }
  file_ = reinterpret_cast<std::intptr_t>(file);
  if (IsReparsePoint(file)) {
    problem_ = "it is a link";
    return;
  }
  ::OVERLAPPED whole{};
  held_ = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole) != 0;
  if (!held_) {
    problem_ = "error " + std::to_string(::GetLastError());
  }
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
