/*
 * Lists the sorted names of a folder's subfolders and tells whether a path is a folder. Both use
 * error codes, so an unreadable folder gives a shorter or empty list, or false, instead of an
 * exception.
 */
#include <algorithm>
#include <system_error>

#include "suite/vmacpi/sysfs_files.h"

namespace vmacpi {

std::vector<std::string> FileSystemFolders::Folders(const std::filesystem::path& folder) {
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

bool FileSystemFolders::IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace vmacpi
