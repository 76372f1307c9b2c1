#pragma once
// A hwmon tree in a temporary folder: <root>/class/hwmon/hwmon<N>/ with name, input and
// label files, for the hardware monitor stand-in.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/testing/environment.h"

namespace sensorlib::testing {

class HwmonTree {
 public:
  HwmonTree() : root_(platform::testing::MakeTempFolder("skyramp-hwmon")) {}
  ~HwmonTree() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  HwmonTree(const HwmonTree&) = delete;
  HwmonTree& operator=(const HwmonTree&) = delete;

  // Adds hwmon<number> with its name file.
  void AddDevice(int number, const std::string& name) {
    std::filesystem::create_directories(Device(number));
    Write(number, "name", name + "\n");
  }
  // Writes (or rewrites) a file of a device, as the kernel does: value and newline.
  void Write(int number, const std::string& file, const std::string& text) const {
    const std::filesystem::path path = Device(number) / file;
    const std::filesystem::path temporary = path.string() + ".new";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << text;
    }
    std::filesystem::rename(temporary, path);
  }
  void Set(int number, const std::string& input, long long value) const {
    Write(number, input, std::to_string(value) + "\n");
  }
  void Remove(int number, const std::string& file) const {
    std::filesystem::remove(Device(number) / file);
  }

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path Device(int number) const {
    return root_ / "class" / "hwmon" / ("hwmon" + std::to_string(number));
  }

  std::filesystem::path root_;
};

}  // namespace sensorlib::testing
