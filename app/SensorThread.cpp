/*
 * Polls the monitor until terminated and reports only readings that changed.
 */
#include "app/SensorThread.h"

namespace skyramp {

TSensorThread::TSensorThread(HardwareMonitor& monitor) : monitor_(monitor) {
  monitor_.Open();
}

void TSensorThread::Execute() {
  while (!Terminated()) {
    if (const std::optional<std::int32_t> raw = monitor_.ReadTemperature()) {
      // The -1 start value makes the first reading count as a change, unless that reading is -1
      // itself.
      if (*raw != last_raw_reading_) {
        last_raw_reading_ = *raw;
        if (on_temperature_) {
          on_temperature_(*raw / 10);
        }
      }
    }
    SleepBetweenCycles(kSensorCycleMs);
  }
}

}  // namespace skyramp
