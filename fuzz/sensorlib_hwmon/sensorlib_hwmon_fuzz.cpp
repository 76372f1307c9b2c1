// The hardware monitor stand-in over a hwmon device whose files come from the fuzz input:
// the device's name, an input's label and the values of a temperature, a fan and a voltage
// input (the input split at NUL bytes). Whatever the files hold, a count followed by a fill
// writes exactly the counted records into an exact-size heap buffer (AddressSanitizer watches
// it), and every record keeps a NUL at the end of its texts.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suite/sensorlib/sensor_library.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Device() {
  static const fs::path device = [] {
    std::string pattern = (fs::temp_directory_path() / "skyramp-hwmon-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      abort();
    }
    setenv("SKYRAMP_SENSORLIB_SYSFS_ROOT", pattern.c_str(), 1);
    const fs::path folder = fs::path(pattern) / "class" / "hwmon" / "hwmon0";
    fs::create_directories(folder);
    return folder;
  }();
  return device;
}

void Write(const char* name, std::string_view text) {
  std::ofstream out(Device() / name, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string_view NextPart(std::string_view& rest) {
  const std::size_t cut = rest.find('\0');
  const std::string_view part = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  Write("name", NextPart(rest));
  Write("temp1_label", NextPart(rest));
  Write("temp1_input", NextPart(rest));
  Write("fan1_input", NextPart(rest));
  Write("in0_input", NextPart(rest));

  sensorlib::SensorLibrary library;
  for (const std::int32_t group : {2, 3, 4}) {
    const std::int32_t count = library.GetData(group, nullptr);
    if (count != 1) {
      abort();  // each group has exactly one input file
    }
    auto records = std::make_unique<std::uint8_t[]>(sensorlib::kRecordSize);
    library.GetData(group, records.get());
    if (records[39] != 0 || records[67] != 0) {
      abort();
    }
  }
  return 0;
}
