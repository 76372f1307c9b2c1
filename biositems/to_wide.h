#pragma once
// Firmware texts are ANSI texts in the system code page; the items hand them out widened.
#include <string>

namespace biositems {

// The longest text ToWide returns: the wide buffer of the conversion holds 4096 characters
// with the terminating NUL.
inline constexpr std::size_t kMaxWideText = 4095;

// The NUL-terminated ANSI text widened by the system's ANSI code page and taken up to its
// first NUL, at most kMaxWideText characters (a longer text is cut). Null is the empty text.
std::wstring ToWide(const char* ansi);

}  // namespace biositems
