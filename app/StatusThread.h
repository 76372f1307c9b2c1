#pragma once
// TStatusThread: asks the case controller for its status every 500 ms through the client's
// query entry (HidLink's CmdRead) and turns the reply into the client's events, on this
// thread:
// - the switch event when the push switch was pressed (bit 4 of the status byte);
// - the status event (state, failure flag) when the case state differs from the one last
//   reported, or whenever the case reports a failed movement (flag 1 close, 2 open).
//
// Status request: {0x01, 0, 0, 0, 0, 0}. The reply overwrites it: byte 1 is 0x01 for a valid
// status (an exchange that failed leaves the request's 0x00 there), byte 2 the status byte
// (bits 0..1 the case state), byte 3 the failure byte (mask 0x0E close failure, else mask
// 0xE0 open failure).
#include <array>
#include <cstdint>
#include <functional>

#include "platform/core/types.h"
#include "vcl/thread.h"

namespace skyramp {

class CaseTransformer;

inline constexpr platform::DWORD kStatusCycleMs = 500;
inline constexpr std::int32_t kStatusLength = 6;
using StatusPayload = std::array<std::uint8_t, kStatusLength>;
inline constexpr StatusPayload kStatusRequest{0x01, 0x00, 0x00, 0x00, 0x00, 0x00};

inline constexpr std::int32_t kNoFailure = 0;
inline constexpr std::int32_t kCloseFailure = 1;
inline constexpr std::int32_t kOpenFailure = 2;

class TStatusThread : public vcl::TThread {
 public:
  using StatusEvent = std::function<void(std::int32_t state, std::int32_t failure_flag)>;
  using SwitchEvent = std::function<void()>;

  // The client supplies the query entry; it must outlive the thread.
  explicit TStatusThread(const CaseTransformer* client) : client_(client) {}

  // Set before the first Resume.
  void SetOnStatus(StatusEvent on_status) { on_status_ = std::move(on_status); }
  void SetOnSwitch(SwitchEvent on_switch) { on_switch_ = std::move(on_switch); }

 protected:
  void Execute() override;

 private:
  void Poll();

  StatusEvent on_status_;
  SwitchEvent on_switch_;
  const CaseTransformer* client_;
  std::int32_t last_state_ = -1;
  std::int32_t failure_flag_ = kNoFailure;
};

}  // namespace skyramp
