#pragma once
// A host program's view of VmSysHelper: build/bin/VmSysHelper.so opened with dlopen and its
// six exports resolved by name. Each fixture loads the library afresh and checks on tear-down
// that it was unloaded, so that no test sees another's process-wide state.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/paths.h"

namespace syshelper::testing {

class HelperHost : public ::testing::Test {
 protected:
  static std::string LibraryPath() { return std::string(SKYRAMP_BIN) + "/VmSysHelper.so"; }
  // The folder of build/bin as a host program there sees it: "Z:\...\bin\".
  static std::wstring BinFolder() { return platform::ToWindowsPath(SKYRAMP_BIN) + L"\\"; }

  void SetUp() override {
    library_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    Resolve(init, "ACPI_InitAndCheckSupport");
    Resolve(get_group_info, "ACPI_GetGroupInfo");
    Resolve(get_item_value, "ACPI_GetItemValue");
    Resolve(set_item_value, "ACPI_SetItemValue");
    Resolve(uninit, "ACPI_UnInitACPI");
    Resolve(support_skyramp, "SupportSkyramp");
  }

  void TearDown() override {
    if (!library_) {
      return;
    }
    dlclose(library_);
    void* still_loaded = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still_loaded, nullptr) << "VmSysHelper.so stayed loaded";
    if (still_loaded) {
      dlclose(still_loaded);
    }
  }

  bool (*init)() = nullptr;
  bool (*get_group_info)(std::uint32_t, std::uint32_t) = nullptr;
  bool (*get_item_value)(std::uint32_t, std::uint32_t*) = nullptr;
  std::uint32_t (*set_item_value)(std::uint32_t, std::uint32_t) = nullptr;
  bool (*uninit)() = nullptr;
  bool (*support_skyramp)() = nullptr;

 private:
  template <class Function>
  void Resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library_, name));
    ASSERT_NE(function, nullptr) << name;
  }

  void* library_ = nullptr;
};

}  // namespace syshelper::testing
