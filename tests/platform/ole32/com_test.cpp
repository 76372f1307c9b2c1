// COM object creation: class names, and the reasons a creation fails.
#include <gtest/gtest.h>

#include "platform/advapi32/registry.h"
#include "platform/ole32/com.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

// Data1 is written as eight hex digits, Data2 and Data3 as four each, the first two Data4 bytes as
// the fourth group and the last six as the fifth, in upper case within braces.
TEST(Com, GuidsAreWrittenAsTheRegistryNamesThem) {
  constexpr GUID kFlash = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0, 0}};
  EXPECT_EQ(GuidToString(kFlash), L"{D27CDB6E-AE6D-11CF-96B8-444553540000}");
  EXPECT_EQ(GuidToString(IID_IUnknown), L"{00000000-0000-0000-C000-000000000046}");
}

TEST(Com, CreationFailsWithTheReasonAndLeavesNoObject) {
  testing::TempPrefix prefix;
  constexpr GUID kClass = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Starts non-null (pointing at itself), so the check below shows the failed call wrote null into
  // it.
  void* object = &object;
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  // The class is still unregistered here, yet a null result pointer is reported as E_POINTER.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);

  auto key = RegistryKey::Open(RegistryRoot::ClassesRoot,
                               L"CLSID\\" + GuidToString(kClass) + L"\\InprocServer32",
                               RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  // Registers the class by giving InprocServer32 a default value (empty name) that names a module
  // which cannot be found.
  ASSERT_TRUE(key->SetValue(L"", RegistryValue::String(L"Z:\\no\\such\\server.dll")));
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_DLLNOTFOUND);
  // Only an in-process server is registered, so a local-server request finds no class.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, 0x4 /* CLSCTX_LOCAL_SERVER */, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  // A module without DllGetClassObject is no server.
  ASSERT_TRUE(key->SetValue(L"", RegistryValue::String(L"kernel32")));
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_ERRORINDLL);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace platform
