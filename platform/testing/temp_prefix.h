#pragma once
// A fresh prefix in a temporary folder for one test: SKYRAMP_PREFIX points at it while the
// object lives, and the folder is removed afterwards. On Windows the prefix then stands in for
// the system as on Linux (SKYRAMP_SYSTEM=prefix): the test and the programs it starts see the
// prefix's registry (empty at first) and its system32 folder, not the system's own.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/testing/environment.h"

namespace platform::testing {

class TempPrefix {
 public:
  TempPrefix()
      : path_(MakeTempFolder("skyramp-test")),
        old_prefix_(ReadEnvironment("SKYRAMP_PREFIX")),
        old_system_(ReadEnvironment("SKYRAMP_SYSTEM")) {
    SetEnvironment("SKYRAMP_PREFIX", path_.string().c_str());
#if defined(_WIN32)
    SetEnvironment("SKYRAMP_SYSTEM", "prefix");
#endif
  }
  ~TempPrefix() {
    SetEnvironment("SKYRAMP_PREFIX", old_prefix_ ? old_prefix_->c_str() : nullptr);
    SetEnvironment("SKYRAMP_SYSTEM", old_system_ ? old_system_->c_str() : nullptr);
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
  std::optional<std::string> old_prefix_;
  std::optional<std::string> old_system_;
};

}  // namespace platform::testing
