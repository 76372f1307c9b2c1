#pragma once
// Colours as the class library names them: 0x00BBGGRR, or a system colour (the high byte
// 0xFF with the system colour index below).
#include <cstdint>

namespace vcl {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);

}  // namespace vcl
