// The exports of the hardware monitor stand-in, SensorLib.so ("SensorLib.dll", also built as
// "aaSensorLib.dll", the name Skyramp looks for beside itself).
#include <cstdint>

#include "platform/api.h"
#include "platform/no_destructor.h"
#include "suite/sensorlib/sensor_library.h"

namespace {

// Never destroyed: a host thread may still read the sensors while the process ends.
sensorlib::SensorLibrary& Library() {
  static platform::NoDestructor<sensorlib::SensorLibrary> instance;
  return instance.get();
}

}  // namespace

// HM_GetData(group, null): the number of 68-byte records of the group (2 fans, 3
// temperatures, 4 voltages). HM_GetData(group, records): fills that many records.
SKYRAMP_EXPORT std::int32_t HM_GetData(std::int32_t group, void* records) {
  return Library().GetData(group, records);
}
