#pragma once
// The fixed-width types of the system's 32-bit Windows world. WPARAM, LPARAM, DWORD and
// COLORREF are 32 bits wide there, so they are here too, whatever the width of long.
#include <cstdint>

namespace platform {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using COLORREF = std::uint32_t;

// A window: a 32-bit handle, as in a 32-bit Windows process. Zero is no window. On X11 the
// value of a top-level window is its X window id, so that other processes can name it.
enum class HWND : std::uint32_t {};
inline constexpr HWND kNoWindow{};
inline constexpr bool IsWindowHandle(HWND h) {
  return h != kNoWindow;
}

// Rectangles and points in screen or window coordinates; right and bottom are exclusive.
struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

// A clip or update region, an object of the drawing layer. The window functions only pass
// regions through (RedrawWindow takes one), so they see it as an opaque handle.
struct RegionHandle;
using HRGN = RegionHandle*;

// A loaded module (shared library); null when loading failed.
struct ModuleTag;
using HMODULE = ModuleTag*;

// Message box types and results.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

}  // namespace platform
