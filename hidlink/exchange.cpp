/*
 * Builds the three exchange shapes from set-feature and get-feature calls on one open device. The
 * get-feature buffer carries the report ID and the command byte that was sent (report[1]).
 * Identify and Query retry the whole set-then-get pair, while Write sends once and retries only
 * the get.
 */
#include "hidlink/exchange.h"

#include "platform/kernel32/clock.h"

namespace hidlink {
namespace {

// The reply buffer is prepared afresh for every get-feature, so that bytes a failed attempt
// left behind never pass for a reply.
bool GetReply(platform::HidDevice& device, BYTE command, FeatureReport& reply) {
  FeatureReport answer = PreparedReply(command);
  if (!device.GetFeature(answer)) {
    return false;
  }
  // reply is assigned only on success, so a failed attempt never changes what the caller holds.
  reply = answer;
  return true;
}

bool SetThenGet(platform::HidDevice& device, const FeatureReport& report, FeatureReport& reply) {
  // The get runs only when the set succeeded; report[1] is the command byte, so the reply buffer
  // names the same command.
  return device.SetFeature(report) && GetReply(device, report[1], reply);
}

}  // namespace

bool IdentifyExchange(platform::HidDevice& device, FeatureReport& reply) {
  const FeatureReport report = FrameCommand(kIdentifyCommand, {});
  for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
    if (SetThenGet(device, report, reply)) {
      return true;
    }
    // Flushing drops queued input reports before the next attempt. The pauses alone add up to
    // about 500 ms when all 500 attempts fail.
    device.FlushQueue();
    platform::Sleep(kIdentifyPauseMs);
  }
  return false;
}

bool WriteExchange(platform::HidDevice& device, const FeatureReport& report, FeatureReport& reply) {
  // A failed set ends the exchange at once. After it, the pauses add up to 5 ms plus 500 × 5 ms,
  // about 2.5 s, when no reply comes.
  if (!device.SetFeature(report)) {
    return false;
  }
  platform::Sleep(kWritePauseMs);
  for (int attempt = 0; attempt < kWriteReplyAttempts; ++attempt) {
    if (GetReply(device, report[1], reply)) {
      return true;
    }
    device.FlushQueue();
    platform::Sleep(kWritePauseMs);
  }
  return false;
}

bool QueryExchange(platform::HidDevice& device, const FeatureReport& report, FeatureReport& reply) {
  for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
    if (SetThenGet(device, report, reply)) {
      return true;
    }
    device.FlushQueue();
  }
  return false;
}

}  // namespace hidlink
