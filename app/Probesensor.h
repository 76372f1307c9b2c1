#pragma once
// The hardware monitor of the Orvane suite, as the sensor thread reads it: the library
// SensorLib.dll and its data function HM_GetData, located through the suite's registry key
// (fallback: "aaSensorLib.dll" beside the program), with the sensor groups 2, 3 and 4.
//
// One monitor serves the whole process (ProcessHardwareMonitor); it is opened on the main
// thread when the sensor thread is made and read afterwards by the sensor thread only. Its
// own lock keeps a second user from meeting it half-read all the same. The library is never
// unloaded.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace skyramp {

inline constexpr const wchar_t* kSensorKey = L"\\SOFTWARE\\VEMO\\Orvane\\";
inline constexpr const wchar_t* kSensorPathValue = L"HMDllPath";
inline constexpr const wchar_t* kFallbackSensorLibrary = L"aaSensorLib.dll";

// HM_GetData(group, null) answers the number of records of the group; HM_GetData(group,
// records) fills that many 68-byte records (its result is then not used).
using HMGetDataFunction = std::int32_t (*)(std::int32_t group, void* records);

inline constexpr std::size_t kSensorRecordSize = 68;
// The groups read, in the order they are read; group 3 holds temperatures.
inline constexpr std::array<std::int32_t, 3> kSensorGroups{2, 3, 4};
inline constexpr std::int32_t kTemperatureGroup = 3;

// One record as HM_GetData fills it: bytes 4..7 hold the current reading (32-bit signed,
// little-endian as on the x86 the suite runs on); in group 3 a temperature in tenths of a
// degree. The other bytes are not used here.
struct SensorRecord {
  std::array<std::uint8_t, kSensorRecordSize> bytes{};
  std::int32_t Reading() const;
};
static_assert(sizeof(SensorRecord) == kSensorRecordSize, "records are packed one after another");

// The library's path: the text value "HMDllPath" of HKEY_LOCAL_MACHINE\SOFTWARE\VEMO\Orvane,
// opened with full access as the suite's own tools open it. A key that cannot be opened so (a
// user without administrator rights), a missing, empty or non-text value: the program's
// folder followed by "aaSensorLib.dll".
std::wstring LocateSensorLibrary();

class HardwareMonitor {
 public:
  // Locates and loads the library, makes the record arrays (once per monitor) and reads the
  // groups once. Without the library or its HM_GetData the monitor stays unavailable.
  void Open();
  bool Available() const;
  // Reads groups 2, 3 and 4; the first reading of group 3, or none when the monitor is
  // unavailable or group 3 is empty.
  std::optional<std::int32_t> ReadTemperature();

 private:
  struct Group {
    std::int32_t number;
    std::vector<SensorRecord> records;
  };
  void ReadGroups();  // lock held

  mutable std::mutex mutex_;
  platform::HMODULE library_ = nullptr;
  HMGetDataFunction get_data_ = nullptr;
  std::array<Group, kSensorGroups.size()> groups_{
      {{kSensorGroups[0], {}}, {kSensorGroups[1], {}}, {kSensorGroups[2], {}}}};
  bool prepared_ = false;
};

// The monitor of the process.
HardwareMonitor& ProcessHardwareMonitor();

}  // namespace skyramp
