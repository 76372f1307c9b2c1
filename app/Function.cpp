/*
 * Drives the case's state, lights and fan from the current level and the sensed temperature
 * through HidLink's write entry. The constructor wires both worker threads to the callbacks below.
 * Temperatures enter through OnTemperature, and status and switch reports enter through
 * WhileRunning. Every path ends in Refresh or ApplyTemperature, which build a payload and send it.
 * All state lives under the recursive lock_, so the nested locks that Refresh and ApplyTemperature
 * take inside the public calls do no harm. running_threads_ under threads_mutex_ tracks thread
 * exit for the destructor.
 */
#include "app/Function.h"

#include <array>
#include <cstdio>

#include "app/SensorThread.h"
#include "app/StatusThread.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/modules.h"
#include "platform/user32/message_box.h"
#include "shared/level_slots.h"

namespace skyramp {
namespace {

constexpr std::int32_t kPayloadLength = 6;
using Payload = std::array<std::uint8_t, kPayloadLength>;

constexpr std::uint8_t kCaseStateCommand = 0x01;
constexpr std::uint8_t kLightAndFanCommand = 0x02;

// LED intensities by temperature band 1, 2, 3 (index 0 unused).
constexpr std::array<std::uint8_t, 4> kBlueByBand{0, 20, 70, 100};
constexpr std::array<std::uint8_t, 4> kRedByBand{0, 20, 50, 100};
// Upper bounds in degrees of fan steps 0..3; above the last, step 4.
constexpr std::array<std::int32_t, 4> kFanStepBounds{60, 69, 78, 87};
constexpr std::array<std::uint8_t, 5> kFanDutyByStep{42, 50, 67, 83, 100};

// The thermal override at level 0: open at this temperature or above, close at or below the
// other; nothing in between.
constexpr std::int32_t kThermalOpen = 85;
constexpr std::int32_t kThermalClose = 82;

// Example: 59 gives band 1, 60 and 74 give band 2, and 75 gives band 3.
int TemperatureBand(std::int32_t t) {
  if (t < 60) {
    return 1;
  }
  return t < 75 ? 2 : 3;
}

// The step counts the bounds that t exceeds: 60 stays step 0, 61 is step 1, 70 is step 2, and 88
// is step 4, the last index of kFanDutyByStep.
std::uint8_t FanStep(std::int32_t t) {
  std::uint8_t step = 0;
  while (step < kFanStepBounds.size() && t > kFanStepBounds[step]) {
    ++step;
  }
  return step;
}

}  // namespace

CaseTransformer::CaseTransformer(LevelHost& host, HardwareMonitor& monitor) : host_(host) {
  library_ = platform::LoadLibraryW(hidlink::kModuleName);
  if (!library_) {
    platform::MessageBoxW(platform::kNoWindow, kLoadFailedText, kLoadFailedCaption,
                          platform::MB_OK);
    return;
  }
  write_entry_ = platform::GetProc<hidlink::CmdWriteFunction>(library_, "CmdWrite");
  query_entry_ = platform::GetProc<hidlink::CmdReadFunction>(library_, "CmdRead");
  support_entry_ = platform::GetProc<hidlink::IsSupportedFunction>(library_, "IsSupported");
  if (support_entry_) {
    supported_ = support_entry_();
  }
  // Without a controller no threads are made and running_threads_ stays 0, so the destructor does
  // not wait.
  if (supported_ == 0) {
    return;
  }

  // A cycle under way when Suspend or Stop came still finishes; what it reports then changes
  // nothing on the case, so that it cannot undo the sleep lights or the closing.
  auto sensor = vcl::MakeSelfFreeing<TSensorThread>(monitor);
  sensor->SetOnTemperature([this](std::int32_t t) { OnTemperature(t); });
  sensor->SetOnFinished([this] { ThreadFinished(); });
  auto status = vcl::MakeSelfFreeing<TStatusThread>(this);
  status->SetOnStatus([this](std::int32_t state, std::int32_t flag) {
    WhileRunning([&] { OnCaseStatus(state, flag); });
  });
  status->SetOnSwitch([this] { WhileRunning([&] { OnSwitchPressed(); }); });
  status->SetOnFinished([this] { ThreadFinished(); });
  running_threads_ = 2;
  sensor_thread_ = sensor.release();
  status_thread_ = status.release();
}

CaseTransformer::~CaseTransformer() {
  TerminateThreads();
  {
    std::unique_lock lock(threads_mutex_);
    // HidLink is freed only after both threads have finished, since they may still call into it
    // until then.
    threads_finished_.wait(lock, [&] { return running_threads_ == 0; });
  }
  if (library_) {
    platform::FreeLibrary(library_);
  }
}

void CaseTransformer::ThreadFinished() {
  // Notified with the lock held: once it is released the destructor may go on and free it.
  std::lock_guard lock(threads_mutex_);
  --running_threads_;
  threads_finished_.notify_all();
}

void CaseTransformer::TerminateThreads() {
  std::lock_guard lock(lock_);
  if (sensor_thread_) {
    sensor_thread_->Terminate();
    // The pointers are cleared so that Stop followed by the destructor terminates each thread only
    // once.
    sensor_thread_ = nullptr;
  }
  if (status_thread_) {
    status_thread_->Terminate();
    status_thread_ = nullptr;
  }
}

void CaseTransformer::SetLevel(std::int32_t level) {
  std::lock_guard lock(lock_);
  level_ = level;
  Refresh();
}

std::int32_t CaseTransformer::GetLevel() const {
  std::lock_guard lock(lock_);
  return level_;
}

void CaseTransformer::Start() {
  std::lock_guard lock(lock_);
  if (supported_ == 0 || stopped_) {
    return;
  }
  running_ = true;
  if (sensor_thread_) {
    sensor_thread_->Resume();
  }
  if (status_thread_) {
    status_thread_->Resume();
  }
  Refresh();
}

void CaseTransformer::Suspend() {
  std::lock_guard lock(lock_);
  if (supported_ == 0 || stopped_) {
    return;
  }
  if (sensor_thread_) {
    sensor_thread_->Suspend();
  }
  if (status_thread_) {
    status_thread_->Suspend();
  }
  running_ = false;
  // The sleep lights: at the lowest level the lights alone; at a raised level (a level slot
  // above the lowest) the case, which stands open, closes first; at any other level (none set
  // yet, or one beyond the slots) everything goes off.
  if (level_ == 0) {
    SendLightAndFan(1, 0, 0, 0);
  } else if (IsRaisedLevel(level_)) {
    SendCaseState(kCaseClosed);
    SendLightAndFan(1, 0, 0, 0);
  } else {
    SendLightAndFan(0, 0, 0, 0);
  }
  // No computed LED choice is 0, so the Refresh of Resume sends the lights again even at an
  // unchanged temperature.
  led_selector_ = 0;
}

void CaseTransformer::Resume() {
  std::lock_guard lock(lock_);
  if (supported_ == 0 || stopped_) {
    return;
  }
  Refresh();
  running_ = true;
  if (sensor_thread_) {
    sensor_thread_->Resume();
  }
  if (status_thread_) {
    status_thread_->Resume();
  }
}

void CaseTransformer::Stop() {
  std::lock_guard lock(lock_);
  if (supported_ == 0) {
    return;
  }
  TerminateThreads();
  stopped_ = true;
  running_ = false;
  // The stop light is LED control 0 with the band 1 blue intensity (20), and red and the fan off.
  SendLightAndFan(0, kBlueByBand[1], 0, 0);
  if (case_state_ != kCaseClosed) {
    SendCaseState(kCaseClosed);
  }
}

void CaseTransformer::Refresh() {
  std::lock_guard lock(lock_);
  // At level 0, when the last temperature is 85 or more, the thermal check in ApplyTemperature
  // reopens the case right after this close.
  SendCaseState(level_ == 0 ? kCaseClosed : kCaseOpen);
  ApplyTemperature(temperature_);
}

void CaseTransformer::ApplyTemperature(std::int32_t t) {
  std::lock_guard lock(lock_);
  temperature_ = t;
  const int band = TemperatureBand(t);
  std::uint8_t led_choice = 0;
  if (level_ == 0) {
    led_choice = static_cast<std::uint8_t>(band);
    if (t >= kThermalOpen && case_state_ == kCaseClosed) {
      SendCaseState(kCaseOpen);
    } else if (t <= kThermalClose && case_state_ == kCaseOpen) {
      SendCaseState(kCaseClosed);
    }
  } else {
    // Other levels use band * 16 (16, 32, 48), which is disjoint from 1..3, so moving from level 0
    // to any other level changes the choice even within one band.
    led_choice = static_cast<std::uint8_t>(band * 16);
  }
  const std::uint8_t fan_step = FanStep(t);
  if (led_choice == led_selector_ && fan_step == fan_step_) {
    return;
  }
  led_selector_ = led_choice;
  fan_step_ = fan_step;

  std::uint8_t blue = 0;
  std::uint8_t red = 0;
  if (level_ == 0) {
    blue = kBlueByBand[band];
  } else if (level_ > 0) {
    red = kRedByBand[band];
  }
  // Example: 70 degrees at level 1 with the case open gives choice 32, red 50 and step 2, so duty
  // 67. A closed case sends duty 0, and state 0 (nothing sent yet) counts as not closed.
  const std::uint8_t duty = case_state_ == kCaseClosed ? 0 : kFanDutyByStep[fan_step];
  SendLightAndFan(0, blue, red, duty);
}

void CaseTransformer::OnCaseStatus(std::int32_t state, std::int32_t flag) {
  std::lock_guard lock(lock_);
  // The reported state is stored without sending a command, and only the failure flags below
  // replace it.
  case_state_ = state;
  if (flag == kCloseFailure) {
    platform::OutputDebugStringA("*****CLOSE_FAILURE*****");
    // The host rolls back its level and the client's level follows it. The lights and fan are then
    // recomputed for the state the case kept.
    level_ = static_cast<std::int32_t>(host_.RollbackLevel());
    case_state_ = kCaseOpen;  // the case stayed open
    ApplyTemperature(temperature_);
  } else if (flag == kOpenFailure) {
    platform::OutputDebugStringA("*****OPEN_FAILURE*****");
    level_ = static_cast<std::int32_t>(host_.RollbackLevel());
    case_state_ = kCaseClosed;  // the case stayed closed
    ApplyTemperature(temperature_);
  }
}

void CaseTransformer::OnSwitchPressed() {
  std::lock_guard lock(lock_);
  // The host picks the next level, and Refresh then sends the matching case state.
  level_ = static_cast<std::int32_t>(host_.StepLevel());
  Refresh();
}

void CaseTransformer::OnTemperature(std::int32_t t) {
  std::lock_guard lock(lock_);
  if (running_) {
    ApplyTemperature(t);
  } else {
    temperature_ = t;  // sent by the Refresh of Resume
  }
}

template <class Event>
void CaseTransformer::WhileRunning(const Event& event) {
  // The check and the event run under one hold of the lock, so Suspend cannot come between them.
  std::lock_guard lock(lock_);
  if (running_) {
    event();
  }
}

void CaseTransformer::SendCaseState(std::int32_t state) {
  // The state is recorded before the write and whether or not the write happens, and the write's
  // result byte is not examined.
  case_state_ = state;
  const Payload payload{kCaseStateCommand, static_cast<std::uint8_t>(state), 0, 0, 0, 0};
  std::uint8_t result = 0;
  if (write_entry_) {
    write_entry_(payload.data(), kPayloadLength, &result);
  }
}

void CaseTransformer::SendLightAndFan(std::uint8_t led_control, std::uint8_t blue, std::uint8_t red,
                                      std::uint8_t duty) {
  const Payload payload{kLightAndFanCommand, led_control, blue, red, duty, duty};
  std::uint8_t result = 0;
  if (write_entry_) {
    write_entry_(payload.data(), kPayloadLength, &result);
  }
  // With at most three digits per value, the line stays well within 96 characters.
  char line[96];
  std::snprintf(line, sizeof line,
                "LED_CONTROL: %u; LED PWM: Blue=%u; Red=%u; Fan PWM: DC=%u; PWM=%u",
                unsigned{payload[1]}, unsigned{payload[2]}, unsigned{payload[3]},
                unsigned{payload[4]}, unsigned{payload[5]});
  platform::OutputDebugStringA(line);
}

}  // namespace skyramp
