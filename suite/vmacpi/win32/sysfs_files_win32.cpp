// File access of the sysfs backend on Windows, which has no sysfs: plain files of a tree in the
// layout of sysfs (a test tree, or a copy of a Linux machine's), read and written whole.
#include <fstream>
#include <system_error>

#include "platform/kernel32/small_files.h"
#include "suite/vmacpi/sysfs_files.h"

namespace vmacpi {
namespace {

class PlainFiles final : public FileSystemFolders {
 public:
  std::optional<std::string> Read(const std::filesystem::path& file) override {
    return platform::ReadFileLimited(file, kMaxAttributeFileBytes);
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
};

}  // namespace

std::unique_ptr<SysfsFiles> MakeSysfsFiles() {
  return std::make_unique<PlainFiles>();
}

}  // namespace vmacpi
