#pragma once
// Sets a setting of the ACPI channel stand-in (HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\vmacpi) in
// the test's prefix, such as "Backend" and "SysfsRoot".
#include <gtest/gtest.h>

#include <string>

#include "platform/advapi32/registry.h"

namespace testing_support {

inline void SetVmacpiSetting(const wchar_t* name, const std::wstring& value) {
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\Skyramp\\vmacpi",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(name, platform::RegistryValue::String(value)));
}

}  // namespace testing_support
