#include "suite/sensorlib/hwmon.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <system_error>

namespace sensorlib {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFileBytes = 64;  // sysfs values and names are short
constexpr std::size_t kNameOffset = 8;
constexpr std::size_t kNameBytes = 32;
constexpr std::size_t kLabelOffset = 40;
constexpr std::size_t kLabelBytes = 28;

constexpr std::array<std::string_view, 4> kCpuDrivers{"coretemp", "k10temp", "zenpower",
                                                      "cpu_thermal"};

std::string_view Prefix(SensorKind kind) {
  switch (kind) {
    case SensorKind::Fan:
      return "fan";
    case SensorKind::Temperature:
      return "temp";
    case SensorKind::Voltage:
      return "in";
  }
  return "";
}

// The number N of "<prefix>N<suffix>", or null.
std::optional<std::uint32_t> NumberBetween(std::string_view name, std::string_view prefix,
                                           std::string_view suffix) {
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return std::nullopt;
  }
  const std::string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number > 0xFFFF) {
    return std::nullopt;
  }
  return number;
}

// A short text file without its trailing newline; empty when unreadable.
std::string ReadSmallFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

bool IsCpuDriver(std::string_view device) {
  return std::find(kCpuDrivers.begin(), kCpuDrivers.end(), device) != kCpuDrivers.end();
}

void CopyText(Record& record, std::size_t offset, std::size_t size, std::string_view text) {
  const std::size_t count = std::min(text.size(), size - 1);  // keep a NUL at the end
  std::copy_n(text.begin(), count, record.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutLittleEndian(Record& record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

std::optional<SensorKind> KindOfGroup(std::int32_t group) {
  switch (group) {
    case 2:
      return SensorKind::Fan;
    case 3:
      return SensorKind::Temperature;
    case 4:
      return SensorKind::Voltage;
    default:
      return std::nullopt;
  }
}

std::vector<SensorInput> FindInputs(const fs::path& root, SensorKind kind) {
  struct Device {
    std::uint32_t number;
    fs::path folder;
    std::string name;
  };
  std::vector<Device> devices;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "class" / "hwmon", error)) {
    if (const auto number = NumberBetween(entry.path().filename().string(), "hwmon", "")) {
      // Some drivers (applesmc, older ones) keep the name and the inputs in the device's own
      // folder, hwmonN/device/, where libsensors looks when hwmonN has no name.
      fs::path folder = entry.path();
      if (!fs::exists(folder / "name", error) && fs::exists(folder / "device" / "name", error)) {
        folder /= "device";
      }
      devices.push_back({*number, folder, ReadSmallFile(folder / "name")});
    }
  }
  std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
    const bool a_cpu = IsCpuDriver(a.name);
    const bool b_cpu = IsCpuDriver(b.name);
    return a_cpu != b_cpu ? a_cpu : a.number < b.number;
  });

  std::vector<SensorInput> inputs;
  for (const Device& device : devices) {
    std::vector<std::pair<std::uint32_t, fs::path>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(device.folder, error)) {
      if (const auto number =
              NumberBetween(entry.path().filename().string(), Prefix(kind), "_input")) {
        files.emplace_back(*number, entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const auto& [number, file] : files) {
      SensorInput input;
      input.file = file;
      input.id = device.number << 16 | number;
      input.device = device.name;
      std::string stem = file.filename().string();
      stem.resize(stem.size() - std::string_view("_input").size());
      input.label = ReadSmallFile(device.folder / (stem + "_label"));
      if (input.label.empty()) {
        input.label = stem;
      }
      inputs.push_back(std::move(input));
    }
  }
  return inputs;
}

std::optional<std::int64_t> ParseSysfsInteger(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  if (text.size() > 1 && text.front() == '+' && text[1] >= '0' && text[1] <= '9') {
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> ReadInput(const SensorInput& input, SensorKind kind) {
  std::optional<std::int64_t> value = ParseSysfsInteger(ReadSmallFile(input.file));
  if (!value) {
    return std::nullopt;
  }
  if (kind == SensorKind::Temperature) {
    *value /= 100;  // millidegrees to tenths, truncated toward zero
  }
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(*value, low, high));
}

Record MakeRecord(const SensorInput& input, std::int32_t reading) {
  Record record{};
  PutLittleEndian(record, 0, input.id);
  PutLittleEndian(record, 4, static_cast<std::uint32_t>(reading));
  CopyText(record, kNameOffset, kNameBytes, input.device);
  CopyText(record, kLabelOffset, kLabelBytes, input.label);
  return record;
}

}  // namespace sensorlib
