#pragma once
// A fresh prefix in a temporary folder for one test: SKYRAMP_PREFIX points at it while the
// object lives, and the folder is removed afterwards. On Windows the prefix then stands in for
// the system as on Linux (SKYRAMP_SYSTEM=prefix): the test and the programs it starts see the
// prefix's registry and its system32 folder, not the system's own.
//
// The registry holds one value at first: the ACPI channel's Backend is "simulated", so that
// every test machine has the embedded simulated board whatever the machine running the tests
// has (a power-profile service, a platform profile). Tests of the other backends set theirs.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/advapi32/registry.h"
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
    if (auto key = RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\Skyramp\\vmacpi",
                                     RegistryAccess::Full, true)) {
      key->SetValue(L"Backend", RegistryValue::String(L"simulated"));
    }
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
