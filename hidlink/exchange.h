#pragma once
// One exchange with an open device, with the retries and pauses each command allows. Pauses
// go through the platform clock's Sleep.
#include "hidlink/report.h"

namespace hidlink {

inline constexpr int kIdentifyAttempts = 500;
inline constexpr platform::DWORD kIdentifyPauseMs = 1;
inline constexpr platform::DWORD kWritePauseMs = 5;
inline constexpr int kWriteReplyAttempts = 500;
inline constexpr int kQueryAttempts = 500;

// Identify: up to 500 attempts of set-feature then get-feature; after a failed one, flush the
// input queue and pause 1 ms. On success reply holds the device's report.
bool IdentifyExchange(platform::HidDevice& device, FeatureReport& reply);
// Write: one set-feature (no retry), a 5 ms pause, then up to 500 get-features, each failure
// followed by a flush and a 5 ms pause.
bool WriteExchange(platform::HidDevice& device, const FeatureReport& report, FeatureReport& reply);
// Query: up to 500 attempts of set-feature then get-feature; a failed one is followed by a
// flush and retried at once.
bool QueryExchange(platform::HidDevice& device, const FeatureReport& report, FeatureReport& reply);

}  // namespace hidlink
