#pragma once
// The feature reports HidLink exchanges with the case controller: always 8 bytes, report ID 1,
// the command code in byte 1 and up to six payload bytes from byte 2 on.
#include <cstdint>
#include <span>

#include "platform/hid/hid.h"

namespace hidlink {

using platform::BYTE;
using platform::FeatureReport;

inline constexpr BYTE kReportId = 0x01;
inline constexpr BYTE kQueryCommand = 0x01;
inline constexpr BYTE kWriteCommand = 0x02;
inline constexpr BYTE kIdentifyCommand = 0x10;

inline constexpr std::int32_t kMaxPayload = 6;
inline constexpr std::size_t kPayloadOffset = 2;
// The result byte of a write command's reply.
inline constexpr std::size_t kResultByte = 7;

// The identity of a case controller.
inline constexpr platform::WORD kVendorId = 0x1770;
inline constexpr platform::WORD kProductId = 0xFF00;
inline constexpr char kIdentification[] = "UF1.0";

// {report ID, command, payload..., zero bytes up to 8}; payload holds at most six bytes.
FeatureReport FrameCommand(BYTE command, std::span<const BYTE> payload);
// The buffer handed to a get-feature: {report ID, command, zero bytes}.
FeatureReport PreparedReply(BYTE command);
// The reply to the identify command names a case controller: bytes 2..6, read as text that
// ends at the first zero byte, are exactly "UF1.0".
bool IsCaseControllerIdentification(const FeatureReport& reply);

}  // namespace hidlink
