/*
 * Reads sensor records from a library found through the registry, under one mutex. Open loads the
 * library, resolves HM_GetData, sizes each group's vector once from a count query and fills every
 * group. ReadTemperature refills all groups and decodes the first record of the temperature group
 * with SensorRecord::Reading.
 */
#include "app/Probesensor.h"

#include "platform/core/no_destructor.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/process_info.h"
#include "vcl/exceptions.h"
#include "vcl/registry.h"

namespace skyramp {

// Bytes 4..7 are combined least significant first, so the result does not depend on the host's
// byte order; F6 FF FF FF gives 0xFFFFFFF6, which the cast turns into -10.
std::int32_t SensorRecord::Reading() const {
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8 |
      static_cast<std::uint32_t>(bytes[6]) << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
  return static_cast<std::int32_t>(value);
}

std::wstring LocateSensorLibrary() {
  std::wstring path;
  vcl::TRegistry registry;  // full access, as the VCL's default
  registry.SetRootKey(vcl::HKEY_LOCAL_MACHINE);
  // false: a missing key is not created; when it cannot be opened, path stays empty and the
  // fallback below is used.
  if (registry.OpenKey(kSensorKey, false)) {
    try {
      path = registry.ReadString(kSensorPathValue);
    } catch (const vcl::ERegistryException&) {
      path.clear();  // not a text value
    }
  }
  if (path.empty()) {
    path = platform::ProgramFolder() + kFallbackSensorLibrary;
  }
  return path;
}

void HardwareMonitor::Open() {
  const std::wstring path = LocateSensorLibrary();
  std::lock_guard lock(mutex_);
  const platform::HMODULE library = platform::LoadLibraryW(path.c_str());
  if (!library) {
    return;
  }
  library_ = library;
  get_data_ = platform::GetProc<HMGetDataFunction>(library_, "HM_GetData");
  if (!get_data_) {
    return;
  }
  // Sizing happens once per monitor; a negative count from the library leaves that group empty.
  if (!prepared_) {
    for (Group& group : groups_) {
      const std::int32_t count = get_data_(group.number, nullptr);
      group.records.assign(count > 0 ? static_cast<std::size_t>(count) : 0, SensorRecord{});
    }
    prepared_ = true;
  }
  ReadGroups();
}

bool HardwareMonitor::Available() const {
  std::lock_guard lock(mutex_);
  return get_data_ != nullptr && prepared_;
}

std::optional<std::int32_t> HardwareMonitor::ReadTemperature() {
  std::lock_guard lock(mutex_);
  if (!get_data_ || !prepared_) {
    return std::nullopt;
  }
  ReadGroups();
  for (const Group& group : groups_) {
    if (group.number == kTemperatureGroup && !group.records.empty()) {
      return group.records.front().Reading();
    }
  }
  return std::nullopt;
}

void HardwareMonitor::ReadGroups() {
  for (Group& group : groups_) {
    // An empty group still gets a real buffer: null would ask for the count instead.
    SensorRecord none;
    get_data_(group.number, group.records.empty() ? &none : group.records.data());
  }
}

// Never destroyed: a sensor thread may still read it while the process ends.
HardwareMonitor& ProcessHardwareMonitor() {
  static platform::NoDestructor<HardwareMonitor> instance;
  return instance.get();
}

}  // namespace skyramp
