#include "suite/sensorlib/sensor_library.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/advapi32/registry.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"

namespace sensorlib {

std::filesystem::path SysfsRoot() {
  if (const char* root = std::getenv("SKYRAMP_SENSORLIB_SYSFS_ROOT"); root && *root) {
    return root;
  }
  if (const auto root = platform::ReadRegistryString(platform::RegistryRoot::LocalMachine,
                                                     L"SOFTWARE\\Skyramp\\SensorLib", L"SysfsRoot");
      root && !root->empty()) {
    return platform::ToNativePath(*root);
  }
  return DefaultSysfsRoot();
}

std::filesystem::path DefaultSysfsRoot() {
#if defined(_WIN32)
  return platform::PrefixFolder() / "sensors";
#else
  return "/sys";
#endif
}

std::int32_t SensorLibrary::GetData(std::int32_t group, void* records) {
  const std::optional<SensorKind> kind = KindOfGroup(group);
  if (!kind) {
    return 0;
  }
  std::lock_guard lock(mutex_);
  Counted& counted = groups_[group];
  if (!records) {
    counted.inputs = FindInputs(SysfsRoot(), *kind);
    counted.last_good.assign(counted.inputs.size(), 0);
    return static_cast<std::int32_t>(counted.inputs.size());
  }
  auto* out = static_cast<std::uint8_t*>(records);
  for (std::size_t i = 0; i < counted.inputs.size(); ++i) {
    if (const auto reading = ReadInput(counted.inputs[i], *kind)) {
      counted.last_good[i] = *reading;
    }
    const Record record = MakeRecord(counted.inputs[i], counted.last_good[i]);
    std::memcpy(out + i * kRecordSize, record.data(), kRecordSize);
  }
  return static_cast<std::int32_t>(counted.inputs.size());
}

}  // namespace sensorlib
