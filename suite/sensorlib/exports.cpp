// The exports of the hardware monitor stand-in, SensorLib.so ("SensorLib.dll", also built as
// "aaSensorLib.dll", the name Skyramp looks for beside itself).
#include <cstdint>

#include "platform/core/api.h"
#include "suite/sensorlib/sensor_library.h"

namespace {

// Goes when the library is unloaded (or the process ends): hosts end their reading threads
// before that, as Skyramp does.
sensorlib::SensorLibrary& Library() {
  static sensorlib::SensorLibrary library;
  return library;
}

}  // namespace

// HM_GetData(group, null): the number of 68-byte records of the group (2 fans, 3
// temperatures, 4 voltages). HM_GetData(group, records): fills that many records.
SKYRAMP_EXPORT std::int32_t HM_GetData(std::int32_t group, void* records) {
  return Library().GetData(group, records);
}
