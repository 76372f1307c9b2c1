#pragma once
// A model of the case controller inside the companion PC case, as HidLink and Skyramp see it:
// it answers the identify command with "UF1.0", takes the write commands (case state, LEDs
// and fan) and answers the query with the case status. On request it presses the push
// switch, fails the next opening or closing of the case, refuses set-features, stays silent
// for a number of get-features, answers another identification, or is unplugged. It records
// every report it receives. Thread-safe.
#include <array>
#include <mutex>
#include <vector>

#include "platform/hid/hid.h"

namespace casesim {

using platform::BYTE;
using platform::DWORD;
using platform::FeatureReport;

using Identification = std::array<BYTE, 5>;
inline constexpr Identification kCaseControllerIdentification{'U', 'F', '1', '.', '0'};

struct ControllerIdentity {
  platform::HidAttributes attributes{0x1770, 0xFF00, 0x0100};
  Identification identification = kCaseControllerIdentification;
};

// Case states as the commands and the status byte carry them.
inline constexpr BYTE kCaseOpen = 1;
inline constexpr BYTE kCaseClosed = 2;
// Bits of the status reply: the switch in the status byte, the failures in the failure byte.
inline constexpr BYTE kSwitchPressedBit = 0x10;
inline constexpr BYTE kCloseFailureBit = 0x02;
inline constexpr BYTE kOpenFailureBit = 0x20;

struct ControllerState {
  bool plugged = true;
  BYTE case_state = kCaseClosed;
  BYTE led_control = 0;
  BYTE blue = 0;
  BYTE red = 0;
  BYTE fan_dc = 0;
  BYTE fan_pwm = 0;
  // Reported by the next status reply, then cleared.
  bool switch_pressed = false;
  BYTE failure = 0;
  // Armed by the control interface; taken by the next movement of that kind.
  bool fail_next_opening = false;
  bool fail_next_closing = false;
  DWORD set_features_to_refuse = 0;
  DWORD get_features_to_ignore = 0;
  friend bool operator==(const ControllerState&, const ControllerState&) = default;
};

class CaseController {
 public:
  explicit CaseController(ControllerIdentity identity = {});

  // The device side. Each is false when the request fails (unplugged, refused, silent).
  bool Plugged() const;
  platform::HidAttributes Attributes() const;
  bool SetFeature(const FeatureReport& report);
  // Answers the last command received; report[0] must ask for report ID 1.
  bool GetFeature(FeatureReport& report);
  bool Flush();

  // The control side.
  void PressSwitch();
  void FailNextOpening();
  void FailNextClosing();
  void RefuseSetFeatures(DWORD count);
  void StaySilent(DWORD get_features);
  void SetIdentification(const Identification& identification);
  void Unplug();
  void Plug();

  ControllerState State() const;
  Identification CurrentIdentification() const;
  // Every set-feature report received, refused ones included, in order.
  std::vector<FeatureReport> Received() const;

 private:
  void Apply(const FeatureReport& report);  // a write command; lock held
  FeatureReport Answer();                   // the reply to the last command; lock held

  mutable std::mutex mutex_;
  ControllerIdentity identity_;
  ControllerState state_;
  FeatureReport last_command_{};
  bool has_command_ = false;
  BYTE last_result_ = 0;
  std::vector<FeatureReport> received_;
};

}  // namespace casesim
