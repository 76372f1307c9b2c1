#pragma once
// The state behind HM_GetData: for each group, the inputs found when the group was last
// counted and their last good readings.
//
// HM_GetData(group, null) looks at the hwmon tree afresh and answers the number of inputs of
// the group; HM_GetData(group, records) fills one record per input counted then, so a fill
// never writes more records than the caller was told to expect, even when sensors came or
// went since. An input that cannot be read keeps its last good reading (0 before any). Groups
// other than 2, 3 and 4 are empty.
//
// The sysfs root is the environment variable SKYRAMP_SENSORLIB_SYSFS_ROOT, else the text
// value "SysfsRoot" of HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\SensorLib (a Windows or native
// path), else DefaultSysfsRoot(); it is looked up at every count.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "suite/sensorlib/hwmon.h"

namespace sensorlib {

std::filesystem::path SysfsRoot();
// Linux: /sys. Windows has no sysfs and no sensor interface that needs no driver: the stand-in
// reads a tree of the same layout in the prefix, <prefix>\sensors\class\hwmon\hwmon<N>\,
// which a test or the user fills; without it every group is empty.
std::filesystem::path DefaultSysfsRoot();

class SensorLibrary {
 public:
  std::int32_t GetData(std::int32_t group, void* records);

 private:
  struct Counted {
    std::vector<SensorInput> inputs;
    std::vector<std::int32_t> last_good;
  };

  std::mutex mutex_;
  std::map<std::int32_t, Counted> groups_;
};

}  // namespace sensorlib
