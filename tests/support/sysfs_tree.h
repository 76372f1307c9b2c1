#pragma once
// A folder in the layout of sysfs for tests of the sysfs backend and the service daemon: the
// platform profile, firmware attributes and DMI names of a made-up machine.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/testing/environment.h"

namespace testing_support {

class SysfsTree {
 public:
  SysfsTree() : root_(platform::testing::MakeTempFolder("skyramp-sysfs")) {}
  ~SysfsTree() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes a file (and its folders) below the root.
  void Write(const std::filesystem::path& relative, const std::string& bytes) const {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Read(const std::filesystem::path& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  static constexpr const char* kProfile = "firmware/acpi/platform_profile";
  static constexpr const char* kChoices = "firmware/acpi/platform_profile_choices";

  void PlatformProfile(const std::string& current, const std::string& choices) const {
    Write(kProfile, current);
    Write(kChoices, choices);
  }
  // An attribute folder of a firmware-attributes device, one file per entry.
  void Attribute(const std::string& device, const std::string& name,
                 const std::map<std::string, std::string>& files) const {
    for (const auto& [file, bytes] : files) {
      Write(AttributeFolder(device, name) / file, bytes);
    }
  }
  static std::filesystem::path AttributeFolder(const std::string& device, const std::string& name) {
    return std::filesystem::path("class/firmware-attributes") / device / "attributes" / name;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace testing_support
