#pragma once
// A host program's view of VmSysHelper: build/bin/VmSysHelper.dll (VmSysHelper.so on Linux)
// loaded by path with LoadLibraryW and its six exports resolved by name. Each fixture loads the
// library afresh and checks on tear-down that it was unloaded, so that no test sees another's
// process-wide state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"

namespace syshelper::testing {

class HelperHost : public ::testing::Test {
 protected:
  // The folder of build/bin as a host program there sees it: "Z:\...\bin\".
  static std::wstring BinFolder() { return platform::ToWindowsPath(SKYRAMP_BIN) + L"\\"; }
  static std::wstring LibraryPath() { return BinFolder() + L"VmSysHelper.dll"; }

  // The library is loaded before, and freed after, the fakes of a derived fixture live: the
  // host's own loading is not part of what a test records.
  HelperHost() : library_(platform::LoadLibraryW(LibraryPath().c_str())) {}
  ~HelperHost() override {
    if (library_) {
      platform::FreeLibrary(library_);
      EXPECT_EQ(platform::GetModuleHandleW(LibraryPath().c_str()), nullptr)
          << "VmSysHelper stayed loaded";
    }
  }

  void SetUp() override {
    ASSERT_NE(library_, nullptr);
    Resolve(init, "ACPI_InitAndCheckSupport");
    Resolve(get_group_info, "ACPI_GetGroupInfo");
    Resolve(get_item_value, "ACPI_GetItemValue");
    Resolve(set_item_value, "ACPI_SetItemValue");
    Resolve(uninit, "ACPI_UnInitACPI");
    Resolve(support_skyramp, "SupportSkyramp");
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
    function = platform::GetProc<Function>(library_, name);
    ASSERT_NE(function, nullptr) << name;
  }

  const platform::HMODULE library_;
};

}  // namespace syshelper::testing
