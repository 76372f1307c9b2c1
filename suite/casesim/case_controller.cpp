/*
 * Simulates the case controller's feature-report protocol for tests. SetFeature records each
 * report, keeps the last accepted command and applies write commands to the state at once;
 * GetFeature answers that last command through Answer. Each public method except Flush takes
 * mutex_, and Flush goes through Plugged, which does. Apply and Answer run under that lock, so the
 * control side may arm failures or press the switch from another thread. Switch presses and
 * failures stay in state_ until a query reply reports them, and are then cleared.
 */
#include "suite/casesim/case_controller.h"

namespace casesim {
namespace {

// Reports carry the report ID in byte 0, the command in byte 1 and the payload from byte 2.
constexpr BYTE kReportId = 0x01;
constexpr BYTE kQuery = 0x01;
constexpr BYTE kWrite = 0x02;
constexpr BYTE kIdentify = 0x10;
// Write commands: payload byte 0.
constexpr BYTE kCaseStateCommand = 0x01;
constexpr BYTE kLightAndFanCommand = 0x02;
// The status reply's "valid status" marker (payload byte 1).
constexpr BYTE kValidStatus = 0x01;

}  // namespace

CaseController::CaseController(ControllerIdentity identity) : identity_(identity) {}

bool CaseController::Plugged() const {
  std::lock_guard lock(mutex_);
  return state_.plugged;
}

platform::HidAttributes CaseController::Attributes() const {
  std::lock_guard lock(mutex_);
  return identity_.attributes;
}

bool CaseController::SetFeature(const FeatureReport& report) {
  std::lock_guard lock(mutex_);
  if (!state_.plugged) {
    return false;
  }
  // Recorded before any refusal or ID check, so Received also lists refused and malformed reports.
  received_.push_back(report);
  if (state_.set_features_to_refuse > 0) {
    --state_.set_features_to_refuse;
    return false;
  }
  // A report with another ID is rejected and does not replace the last command.
  if (report[0] != kReportId) {
    return false;
  }
  // Query and identify commands are only remembered here; their reply is built when the next
  // get-feature arrives.
  last_command_ = report;
  has_command_ = true;
  if (report[1] == kWrite) {
    Apply(report);
  }
  return true;
}

void CaseController::Apply(const FeatureReport& report) {
  const BYTE* payload = report.data() + 2;
  // Cleared first, so an unknown command or an invalid case state answers 0. A valid case-state
  // command answers 1 even when nothing moves or an armed failure keeps the case where it is.
  last_result_ = 0;
  if (payload[0] == kCaseStateCommand) {
    const BYTE wanted = payload[1];
    if (wanted != kCaseOpen && wanted != kCaseClosed) {
      return;
    }
    last_result_ = 1;
    if (wanted == state_.case_state) {
      return;  // no movement
    }
    // Only a real movement uses up the armed failure; asking for the state the case already has
    // leaves it armed.
    bool& fail = wanted == kCaseOpen ? state_.fail_next_opening : state_.fail_next_closing;
    if (fail) {
      fail = false;
      state_.failure |= wanted == kCaseOpen ? kOpenFailureBit : kCloseFailureBit;
      return;  // the case stays where it is
    }
    state_.case_state = wanted;
  } else if (payload[0] == kLightAndFanCommand) {
    state_.led_control = payload[1];
    state_.blue = payload[2];
    state_.red = payload[3];
    state_.fan_dc = payload[4];
    state_.fan_pwm = payload[5];
    last_result_ = 1;
  }
}

FeatureReport CaseController::Answer() {
  // Only byte 0 is set and the rest is zero, which is the whole reply before any command has
  // arrived.
  FeatureReport reply{kReportId};
  if (!has_command_) {
    return reply;
  }
  const BYTE command = last_command_[1];
  reply[1] = command;
  if (command == kIdentify) {
    for (std::size_t i = 0; i < identity_.identification.size(); ++i) {
      reply[2 + i] = identity_.identification[i];
    }
  } else if (command == kWrite) {
    reply[7] = last_result_;
  } else if (command == kQuery) {
    reply[2] = last_command_[2];
    reply[3] = kValidStatus;
    // A closed case with the switch pressed gives 0x02 | 0x10 = 0x12.
    reply[4] =
        static_cast<BYTE>(state_.case_state | (state_.switch_pressed ? kSwitchPressedBit : 0));
    reply[5] = state_.failure;
    // Reported once.
    state_.switch_pressed = false;
    state_.failure = 0;
  }
  return reply;
}

bool CaseController::GetFeature(FeatureReport& report) {
  std::lock_guard lock(mutex_);
  if (!state_.plugged) {
    return false;
  }
  if (state_.get_features_to_ignore > 0) {
    --state_.get_features_to_ignore;
    return false;
  }
  // The ID is checked on the caller's buffer; on success the whole buffer is replaced by the
  // reply.
  if (report[0] != kReportId) {
    return false;
  }
  report = Answer();
  return true;
}

// Nothing is buffered, so a flush succeeds exactly when the controller is plugged.
bool CaseController::Flush() {
  return Plugged();
}

void CaseController::PressSwitch() {
  std::lock_guard lock(mutex_);
  state_.switch_pressed = true;
}

void CaseController::FailNextOpening() {
  std::lock_guard lock(mutex_);
  state_.fail_next_opening = true;
}

void CaseController::FailNextClosing() {
  std::lock_guard lock(mutex_);
  state_.fail_next_closing = true;
}

// Replaces any remaining count instead of adding to it.
void CaseController::RefuseSetFeatures(DWORD count) {
  std::lock_guard lock(mutex_);
  state_.set_features_to_refuse = count;
}

void CaseController::StaySilent(DWORD get_features) {
  std::lock_guard lock(mutex_);
  state_.get_features_to_ignore = get_features;
}

void CaseController::SetIdentification(const Identification& identification) {
  std::lock_guard lock(mutex_);
  identity_.identification = identification;
}

void CaseController::Unplug() {
  std::lock_guard lock(mutex_);
  state_.plugged = false;
}

void CaseController::Plug() {
  std::lock_guard lock(mutex_);
  state_.plugged = true;
}

ControllerState CaseController::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

Identification CaseController::CurrentIdentification() const {
  std::lock_guard lock(mutex_);
  return identity_.identification;
}

std::vector<FeatureReport> CaseController::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace casesim
