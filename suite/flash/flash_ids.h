#pragma once
// The published identifiers of the Flash Player ActiveX control.
#include "platform/ole32/com.h"

namespace flashcheck {

// {D27CDB6E-AE6D-11CF-96B8-444553540000}
inline constexpr platform::CLSID kFlashClass = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {D27CDB6C-AE6D-11CF-96B8-444553540000}
inline constexpr platform::IID kFlashInterface = {
    0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

}  // namespace flashcheck
