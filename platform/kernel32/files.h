#pragma once
// File operations on Windows paths (mapped by ToNativePath, names found ignoring case):
// CopyFileW, GetFileAttributesW/SetFileAttributesW, CreateDirectoryW and PathFileExistsW.
//
// Attributes on Linux: a file is read-only when its owner may not write it. Setting the
// attributes to FILE_ATTRIBUTE_NORMAL (or anything without FILE_ATTRIBUTE_READONLY) gives the
// owner write permission back; FILE_ATTRIBUTE_READONLY takes write permission away from
// everybody. Other attribute bits have no Linux meaning and are ignored; a folder's read-only
// bit is ignored, as Windows ignores it for writing into the folder.
#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Copies a regular file. An existing target is replaced unless fail_if_exists is set or the
// target is read-only. The copy is written beside the target and renamed over it, so that a
// failed copy leaves the old file, and a program still running from the old file keeps it.
PLATFORM_API BOOL CopyFileW(const wchar_t* existing, const wchar_t* target, BOOL fail_if_exists);
PLATFORM_API DWORD GetFileAttributesW(const wchar_t* path);
PLATFORM_API BOOL SetFileAttributesW(const wchar_t* path, DWORD attributes);
// Makes one folder; fails when it exists or its parent does not.
PLATFORM_API BOOL CreateDirectoryW(const wchar_t* path);
PLATFORM_API BOOL PathFileExistsW(const wchar_t* path);

}  // namespace platform
