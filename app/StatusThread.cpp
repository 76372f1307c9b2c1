/*
 * Runs one poll per cycle until terminated. Each poll decodes the reply bytes into the switch
 * callback, a failure flag, and a state kept in last_state_.
 */
#include "app/StatusThread.h"

#include <cstdio>

#include "app/Function.h"
#include "platform/kernel32/debug_output.h"

namespace skyramp {
namespace {

constexpr std::uint8_t kValidStatus = 0x01;
constexpr std::uint8_t kCaseStateMask = 0x03;
constexpr std::uint8_t kSwitchPressed = 0x10;
constexpr std::uint8_t kCloseFailureMask = 0x0E;
constexpr std::uint8_t kOpenFailureMask = 0xE0;

void WriteFailureByte(std::uint8_t failure) {
  char line[32];
  std::snprintf(line, sizeof line, "dat[3]: %x", static_cast<unsigned>(failure));
  platform::OutputDebugStringA(line);
}

}  // namespace

void TStatusThread::Execute() {
  while (!Terminated()) {
    Poll();
    SleepBetweenCycles(kStatusCycleMs);
  }
}

void TStatusThread::Poll() {
  failure_flag_ = kNoFailure;
  StatusPayload reply = kStatusRequest;
  if (const hidlink::CmdReadFunction query = client_->QueryEntry()) {
    std::uint8_t* buffer = reply.data();
    // Without a query entry, byte 1 keeps the request's 0x00, and the poll ends at the check
    // below.
    query(&buffer, kStatusLength);
  }
  if (reply[1] != kValidStatus) {
    return;
  }
  const std::uint8_t status = reply[2];
  const std::uint8_t failure = reply[3];
  const std::int32_t state = status & kCaseStateMask;
  if ((status & kSwitchPressed) != 0 && on_switch_) {
    on_switch_();
  }
  // Close failure is tested first: a failure byte of 0x22 matches both masks and yields the close
  // flag.
  if ((failure & kCloseFailureMask) != 0) {
    WriteFailureByte(failure);
    failure_flag_ = kCloseFailure;
  } else if ((failure & kOpenFailureMask) != 0) {
    WriteFailureByte(failure);
    failure_flag_ = kOpenFailure;
  }
  // While a failure is reported, the status event fires on every poll, even if the state is
  // unchanged.
  if (state != last_state_ || failure_flag_ != kNoFailure) {
    last_state_ = state;
    if (on_status_) {
      on_status_(state, failure_flag_);
    }
  }
}

}  // namespace skyramp
