#pragma once
// A fresh prefix in a temporary folder for one test: SKYRAMP_PREFIX points at it while the
// object lives, and the folder is removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platform::testing {

class TempPrefix {
 public:
  TempPrefix() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
    }
    const char* old = getenv("SKYRAMP_PREFIX");
    had_old_ = old != nullptr;
    old_ = old ? old : "";
    setenv("SKYRAMP_PREFIX", path_.c_str(), 1);
  }
  ~TempPrefix() {
    if (had_old_) {
      setenv("SKYRAMP_PREFIX", old_.c_str(), 1);
    } else {
      unsetenv("SKYRAMP_PREFIX");
    }
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace platform::testing
