#pragma once
// The sensors of Linux's hardware monitoring (hwmon) in sysfs, as the hardware monitor
// stand-in hands them out: <root>/class/hwmon/hwmon<N>/ with a "name" file and input files
// fan<i>_input (revolutions per minute), temp<i>_input (millidegrees Celsius) and
// in<i>_input (millivolts), each with an optional <input>_label. A device without a name file
// there has them in hwmon<N>/device/ (applesmc), as libsensors reads them.
//
// Order (stable while the tree does not change): the CPU's own sensor drivers first
// (coretemp, k10temp, zenpower, cpu_thermal), so that the first temperature is the
// processor's; then the other devices by their hwmon number; within a device by input number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sensorlib {

// The groups of HM_GetData.
enum class SensorKind { Fan = 2, Temperature = 3, Voltage = 4 };
std::optional<SensorKind> KindOfGroup(std::int32_t group);

struct SensorInput {
  std::filesystem::path file;  // the *_input file
  std::uint32_t id = 0;        // hwmon number << 16 | input number
  std::string device;          // the hwmon device's name ("coretemp")
  std::string label;           // the input's label, or its file stem ("temp1")
};

std::vector<SensorInput> FindInputs(const std::filesystem::path& root, SensorKind kind);

// A sysfs integer: optional sign, decimal digits, optional trailing newline or blanks. Null
// for anything else or a value outside 64 bits.
std::optional<std::int64_t> ParseSysfsInteger(std::string_view text);

// The input's value in the group's unit (RPM, tenths of a degree, millivolts), clamped to
// 32 bits; null when the file cannot be read or holds no integer.
std::optional<std::int32_t> ReadInput(const SensorInput& input, SensorKind kind);

// One 68-byte record:
//   0..3    id (hwmon number << 16 | input number), little-endian
//   4..7    reading, 32-bit signed, little-endian
//   8..39   device name, NUL-padded (cut to 31 bytes)
//   40..67  label, NUL-padded (cut to 27 bytes)
inline constexpr std::size_t kRecordSize = 68;
using Record = std::array<std::uint8_t, kRecordSize>;
Record MakeRecord(const SensorInput& input, std::int32_t reading);

}  // namespace sensorlib
