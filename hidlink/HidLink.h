#pragma once
// The exports of HidLink.so ("HidLink.dll"), as a program binds them by name at run time.
// Payload buffers belong to the caller; HidLink copies them.
#include <cstdint>

namespace hidlink {

// CmdWrite(data, length, reply): 1 and the result byte through reply, or 0.
using CmdWriteFunction = std::uint8_t (*)(const std::uint8_t* data, std::int32_t length,
                                          std::uint8_t* reply);
// CmdRead(&buffer, length): the first length bytes of buffer replaced by the reply, or left
// exactly as they were when the exchange failed.
using CmdReadFunction = void (*)(std::uint8_t** buffer, std::int32_t length);
// IsSupported(): 1 when a case controller was found.
using IsSupportedFunction = std::int32_t (*)();

inline constexpr const wchar_t* kModuleName = L"HidLink.dll";

}  // namespace hidlink
