// File operations on Windows: the kernel's own.
#include "platform/kernel32/files.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {

BOOL CopyFileW(const wchar_t* existing, const wchar_t* target, BOOL fail_if_exists) {
  if (!existing || !target) {
    return 0;
  }
  // A read-only target is never replaced. Windows refuses it itself; Wine run by root does not.
  const ::DWORD attributes = ::GetFileAttributesW(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return ::CopyFileW(existing, target, fail_if_exists);
}

DWORD GetFileAttributesW(const wchar_t* path) {
  return path ? ::GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
}

BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes) {
  return path ? ::SetFileAttributesW(path, attributes) : 0;
}

BOOL CreateDirectoryW(const wchar_t* path) {
  return path ? ::CreateDirectoryW(path, nullptr) : 0;
}

BOOL PathFileExistsW(const wchar_t* path) {
  return path && ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
