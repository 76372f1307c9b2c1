#pragma once
// File access of the sysfs backend, replaceable in tests: a tree that refuses writes (as a
// read-only file system or a missing right would, also for root, who passes every permission
// check), a kernel that refuses a value, or a whole tree kept in memory for the fuzzer.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/vmacpi/backend.h"

namespace vmacpi {

// Attribute files are one page in sysfs; a file larger than this is not read.
inline constexpr std::size_t kMaxAttributeFileBytes = 64 * 1024;

class SysfsFiles {
 public:
  virtual ~SysfsFiles() = default;
  // The file's bytes; nullopt when it is missing, unreadable or larger than the limit.
  virtual std::optional<std::string> Read(const std::filesystem::path& file) = 0;
  // Writes the bytes with one write call, as the kernel takes an attribute: whole or not at
  // all. Never creates a file.
  virtual WriteResult Write(const std::filesystem::path& file, std::string_view bytes) = 0;
  // The names of the folders in a folder (links to folders count), sorted; empty when it
  // cannot be listed.
  virtual std::vector<std::string> Folders(const std::filesystem::path& folder) = 0;
  virtual bool IsFolder(const std::filesystem::path& path) = 0;
};

// The folder operations over the file system, the same for sysfs and a tree of plain files.
class FileSystemFolders : public SysfsFiles {
 public:
  std::vector<std::string> Folders(const std::filesystem::path& folder) override;
  bool IsFolder(const std::filesystem::path& path) override;
};

// The real file system.
std::unique_ptr<SysfsFiles> MakeSysfsFiles();

}  // namespace vmacpi
