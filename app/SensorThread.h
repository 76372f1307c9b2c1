#pragma once
// TSensorThread: feeds the case client with a temperature. Every 2000 ms it reads the
// hardware monitor (app/Probesensor.h) and, whenever the first raw reading of group 3 changed,
// reports it in whole degrees (the raw tenths divided by 10, truncated toward zero) through
// OnTemperature, on this thread.
//
// The constructor opens the hardware monitor on the creating thread (the main thread, inside
// the case client's constructor) and reads it once; the thread is created suspended.
#include <cstdint>
#include <functional>

#include "app/Probesensor.h"
#include "platform/core/types.h"
#include "vcl/thread.h"

namespace skyramp {

inline constexpr platform::DWORD kSensorCycleMs = 2000;

class TSensorThread : public vcl::TThread {
 public:
  using TemperatureEvent = std::function<void(std::int32_t degrees)>;

  explicit TSensorThread(HardwareMonitor& monitor = ProcessHardwareMonitor());

  // Set before the first Resume.
  void SetOnTemperature(TemperatureEvent on_temperature) {
    on_temperature_ = std::move(on_temperature);
  }

 protected:
  void Execute() override;

 private:
  TemperatureEvent on_temperature_;
  std::int32_t last_raw_reading_ = -1;
  HardwareMonitor& monitor_;
};

}  // namespace skyramp
