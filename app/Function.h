#pragma once
// CaseTransformer: Skyramp's client of the companion PC case. It loads HidLink
// ("HidLink.dll") at run time and asks it whether a case controller is present; with one, it
// owns the sensor thread and the status polling thread, turns the level and the temperature
// into the case's commands, and turns the case's status into calls on its LevelHost (the
// main form).
//
// Commands (6-byte payloads to HidLink's CmdWrite):
//   case state      {0x01, state, 0, 0, 0, 0}                       1 open, 2 closed
//   light and fan   {0x02, LED control, blue, red, fan DC, fan PWM}  intensities and duty 0..100
// Each light and fan command writes a debug line, also when HidLink lacks CmdWrite.
//
// Lighting: the temperature band (1 below 60 degrees, 2 from 60 to 74, 3 from 75) picks the
// blue LED at level 0 and the red LED at the raised levels; the fan follows the temperature
// in five steps (upper bounds 60, 69, 78, 87) and stands still while the case is closed. At
// level 0 the case opens at 85 degrees and closes again at 82. A light and fan command goes
// out only when the LED choice or the fan step changed.
//
// Threads: every operation runs under one re-entrant lock (Lock). The sensor thread calls
// ApplyTemperature, the status polling thread OnCaseStatus and OnSwitchPressed, which call
// the host's StepLevel and RollbackLevel with the lock held; HidLink's own lock nests inside.
// The main form takes the same lock around its own changes of the level.
//
// Pausing: a thread pauses only between two of its cycles. What a cycle under way when
// Suspend or Stop came reports afterwards changes nothing on the case (a temperature is kept
// for Resume, a status or switch press is dropped), so that it cannot undo the sleep lights
// or the closing of the case.
//
// Once stopped (the session or the program ends), Start, Suspend and Resume do nothing, so
// that a late power message cannot open the case again.
//
// Lifetime: the threads free themselves when they end. Stop asks them to end; the destructor
// also waits until they have, so that no thread uses the client or HidLink once it is gone.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "app/Probesensor.h"
#include "hidlink/HidLink.h"
#include "platform/core/types.h"

namespace skyramp {

class TSensorThread;
class TStatusThread;

// What the client needs of the main form. Both are called on the status polling thread, with
// the client's lock held, and return the level that is active now.
class LevelHost {
 public:
  // Advances to the next level (wrapping to the first).
  virtual std::uint32_t StepLevel() = 0;
  // Returns to the level that was active before the last change.
  virtual std::uint32_t RollbackLevel() = 0;

 protected:
  ~LevelHost() = default;
};

inline constexpr const wchar_t* kLoadFailedText = L"[CaseTransformer] Load HidLink.dll failed!";
inline constexpr const wchar_t* kLoadFailedCaption = L"Error!!!";

// Case states, as commanded and as the case reports them.
inline constexpr std::int32_t kCaseOpen = 1;
inline constexpr std::int32_t kCaseClosed = 2;

class CaseTransformer {
 public:
  // Loads HidLink (a box tells when it is missing) and asks it for a case controller; with
  // one, makes both threads, suspended. The sensor thread reads the given hardware monitor
  // (tests pass their own).
  explicit CaseTransformer(LevelHost& host, HardwareMonitor& monitor = ProcessHardwareMonitor());
  ~CaseTransformer();
  CaseTransformer(const CaseTransformer&) = delete;
  CaseTransformer& operator=(const CaseTransformer&) = delete;

  // Non-zero: a case controller is there and the case path is used.
  std::int32_t supported() const { return supported_; }

  void SetLevel(std::int32_t level);
  std::int32_t GetLevel() const;
  // Resumes the sensor thread and the status thread, then refreshes the case.
  void Start();
  // The system goes to sleep: pauses both threads (between two of their cycles) and gives
  // the case its sleep lights.
  void Suspend();
  // The system woke up: refreshes the case, then resumes the threads.
  void Resume();
  // The session or the program ends: asks the threads to end, dims the light to blue and
  // closes the case.
  void Stop();

  // Sends the case state for the level, then the lights and fan for the last temperature.
  void Refresh();
  // The sensor thread's event: t in whole degrees.
  void ApplyTemperature(std::int32_t t);
  // The status thread's events. state 0..3 as reported; flag 0 none, 1 close failure, 2 open
  // failure.
  void OnCaseStatus(std::int32_t state, std::int32_t flag);
  void OnSwitchPressed();

  // HidLink's CmdRead, for the status thread; null when HidLink lacks it.
  hidlink::CmdReadFunction QueryEntry() const { return query_entry_; }
  // The client's lock (re-entrant).
  std::recursive_mutex& Lock() const { return lock_; }

 private:
  void SendCaseState(std::int32_t state);
  void SendLightAndFan(std::uint8_t led_control, std::uint8_t blue, std::uint8_t red,
                       std::uint8_t duty);
  // The sensor thread's event: ApplyTemperature, or only kept while suspended or stopped.
  void OnTemperature(std::int32_t t);
  // Runs a status thread's event unless the client is suspended or stopped.
  template <class Event>
  void WhileRunning(const Event& event);
  // Asks the threads to end and forgets them (they free themselves).
  void TerminateThreads();
  void ThreadFinished();

  LevelHost& host_;
  hidlink::CmdWriteFunction write_entry_ = nullptr;
  hidlink::CmdReadFunction query_entry_ = nullptr;
  hidlink::IsSupportedFunction support_entry_ = nullptr;
  platform::HMODULE library_ = nullptr;
  std::int32_t level_ = -1;
  // 0 until the first case state command (neither open nor closed).
  std::int32_t case_state_ = 0;
  // The LED choice and fan step last sent; 0xFF (and the LED choice 0) match no computed
  // value, so the next ApplyTemperature sends.
  std::uint8_t led_selector_ = 0xFF;
  std::uint8_t fan_step_ = 0xFF;
  TSensorThread* sensor_thread_ = nullptr;  // frees itself
  TStatusThread* status_thread_ = nullptr;  // frees itself
  std::int32_t temperature_ = 0;
  std::int32_t supported_ = 0;
  // Between Start (or Resume) and Suspend (or Stop): the threads' events are taken.
  bool running_ = false;
  bool stopped_ = false;

  mutable std::recursive_mutex lock_;
  // Threads made and not yet finished; the destructor waits for none.
  std::mutex threads_mutex_;
  std::condition_variable threads_finished_;
  int running_threads_ = 0;
};

}  // namespace skyramp
