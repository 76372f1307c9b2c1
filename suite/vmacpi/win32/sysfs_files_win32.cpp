// File access of the sysfs backend on Windows, which has no sysfs: plain files of a tree in the
// layout of sysfs (a test tree, or a copy of a Linux machine's), read and written whole.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "suite/vmacpi/sysfs_files.h"

namespace vmacpi {
namespace {

class PlainFiles final : public SysfsFiles {
 public:
  std::optional<std::string> Read(const std::filesystem::path& file) override {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxAttributeFileBytes) {
      return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  WriteResult Write(const std::filesystem::path& file, std::string_view bytes) override {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      return WriteResult::Failed;
    }
    const auto status = std::filesystem::status(file, error);
    if (error || (status.permissions() & std::filesystem::perms::owner_write) ==
                     std::filesystem::perms::none) {
      return WriteResult::Denied;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) {
      return WriteResult::Failed;
    }
    return WriteResult::Done;
  }

  std::vector<std::string> Folders(const std::filesystem::path& folder) override {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code type_error;
      if (it->is_directory(type_error)) {
        names.push_back(it->path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool IsFolder(const std::filesystem::path& path) override {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  }
};

}  // namespace

std::unique_ptr<SysfsFiles> MakeSysfsFiles() {
  return std::make_unique<PlainFiles>();
}

}  // namespace vmacpi
