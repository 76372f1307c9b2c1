#pragma once
// The Windows SDK headers (MinGW-w64's) for the Windows implementation of the platform layer.
//
// Include this header LAST in a source file: the SDK defines many of the platform's constant
// names as macros (MB_OK, WM_PAINT, RGB, TRANSPARENT, ...), so the platform headers must be
// read before it. After it, code inside namespace platform names the SDK's types and functions
// with a leading "::" (::HWND, ::CreateWindowExW), the platform's own without.
//
// Handles: the platform's handle types carry the real Windows handles. A window is its HWND as
// a 32-bit number (a 32-bit process's handles fit; a 64-bit process's window handles are
// 32-bit values too, sign-extended, as HandleToLong and LongToHandle convert them), a drawing
// context, bitmap, brush, font, region or module is the Windows handle itself behind the
// platform's pointer type.
#include "platform/core/types.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>
// COM's interfaces (IStream, PROPID), which GDI+ expects before its own headers.
#include <objidl.h>

#include <cstdint>
#include <string>

namespace platform::win32 {

inline ::HWND ToWin(platform::HWND window) {
  return reinterpret_cast<::HWND>(
      static_cast<std::intptr_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(window))));
}
inline platform::HWND FromWin(::HWND window) {
  return platform::HWND{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window))};
}

// Platform handle pointer <-> Windows handle, for the GDI objects and modules.
template <class WinHandle, class PlatformHandle>
inline WinHandle ToWinHandle(PlatformHandle handle) {
  return reinterpret_cast<WinHandle>(handle);
}
template <class PlatformHandle, class WinHandle>
inline PlatformHandle FromWinHandle(WinHandle handle) {
  return reinterpret_cast<PlatformHandle>(handle);
}

// A Windows handle closed with CloseHandle.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle)
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (handle_) {
      ::CloseHandle(handle_);
    }
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// An environment variable as wide text; empty when unset.
inline std::wstring EnvironmentText(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

// True when the prefix stands in for the system, as on Linux: the registry is its hive file,
// the system folder its system32\ and the system version the registry's (tests set the
// environment variable SKYRAMP_SYSTEM to "prefix", so that every test has a system of its own,
// and the programs it starts share it). Looked up on every call.
inline bool UsesPrefixSystem() {
  return EnvironmentText(L"SKYRAMP_SYSTEM") == L"prefix";
}

}  // namespace platform::win32
