// kernel32's IsWow64Process, COM object creation and the shell opener.
#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "platform/testing/recording_shell_opener.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

TEST(SystemInfo, Kernel32OffersIsWow64ProcessReportingA64BitKernel) {
  // The name is matched without case and with or without the .dll suffix, so both spellings give
  // the same module handle.
  HMODULE kernel32 = LoadLibraryW(L"kernel32");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(LoadLibraryW(L"KERNEL32.DLL"), kernel32);
  const auto is_wow64 = GetProc<IsWow64ProcessFunction>(kernel32, "IsWow64Process");
  ASSERT_NE(is_wow64, nullptr);
  EXPECT_EQ(GetProcAddress(kernel32, "NoSuchExport"), nullptr);
  // Starting from 7 shows that a successful call writes the flag.
  BOOL wow64 = 7;
  ASSERT_TRUE(is_wow64(GetCurrentProcess(), &wow64));
#if defined(_WIN64)
  EXPECT_EQ(wow64, 0);  // a 64-bit Windows process runs natively, not under WOW64
#else
  // A 32-bit build runs under WOW64 exactly when the kernel is 64-bit.
  EXPECT_EQ(wow64 != 0, KernelIs64Bit());
#endif
  // 1234 is not the current-process pseudo handle, so the query fails.
  EXPECT_FALSE(is_wow64(reinterpret_cast<void*>(1234), &wow64));  // another process
#if !defined(_WIN32)  // Windows' own writes through the pointer unchecked
  EXPECT_FALSE(is_wow64(GetCurrentProcess(), nullptr));
#endif
  EXPECT_TRUE(FreeLibrary(kernel32));
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_TRUE(KernelIs64Bit());
#endif
}

TEST(Com, GuidsAreWrittenAsTheRegistryNamesThem) {
  constexpr GUID kFlash = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0, 0}};
  // Data1, Data2 and Data3 are written as 8, 4 and 4 hex digits; Data4 is split into its first two
  // bytes and its last six.
  EXPECT_EQ(GuidToString(kFlash), L"{D27CDB6E-AE6D-11CF-96B8-444553540000}");
  EXPECT_EQ(GuidToString(IID_IUnknown), L"{00000000-0000-0000-C000-000000000046}");
}

TEST(Com, CreationFailsWithTheReasonAndLeavesNoObject) {
  testing::TempPrefix prefix;
  constexpr GUID kClass = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Pointing the out-value at itself makes it non-null, so the checks show that a failed creation
  // clears it.
  void* object = &object;
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);

  // With Data2 = 0x1 and Data3 = 0x2 the key is
  // CLSID\{12345678-0001-0002-0102-030405060708}\InprocServer32; the last argument creates it
  // inside the temporary prefix.
  auto key = RegistryKey::Open(RegistryRoot::ClassesRoot,
                               L"CLSID\\" + GuidToString(kClass) + L"\\InprocServer32",
                               RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(L"", RegistryValue::String(L"Z:\\no\\such\\server.dll")));
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_DLLNOTFOUND);
  // A local-server request does not use InprocServer32, so the class counts as not registered even
  // though that key exists.
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, 0x4 /* CLSCTX_LOCAL_SERVER */, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  // A module without DllGetClassObject is no server.
  ASSERT_TRUE(key->SetValue(L"", RegistryValue::String(L"kernel32")));
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_ERRORINDLL);
  EXPECT_EQ(object, nullptr);
}

TEST(Shell, ExecuteHandsTheRequestToTheOpener) {
  testing::RecordingShellOpener opener;
  // Success is any value above 32, and the recording opener keeps each request handed to it.
  EXPECT_GT(ShellExecuteW(kNoWindow, L"open", L"https://example.invalid/", nullptr, nullptr,
                          kShellShowNormal),
            32);
  // A null file fails before reaching the opener, so only the first call is recorded.
  EXPECT_EQ(ShellExecuteW(kNoWindow, L"open", nullptr, nullptr, nullptr, kShellShowNormal),
            kShellFileNotFound);
  ASSERT_EQ(opener.requests().size(), 1u);
  // Null parameters are recorded as an empty string.
  EXPECT_EQ(opener.requests()[0],
            (testing::ShellRequest{L"open", L"https://example.invalid/", L"", kShellShowNormal}));
}

TEST(Shell, TheLinuxOpenerRefusesOtherVerbsAndMissingFiles) {
  // No recording opener is installed here, so the Linux opener answers: an unsupported verb gives
  // kShellNoAssociation, and a file that does not exist gives kShellFileNotFound.
  testing::TempPrefix prefix;
  EXPECT_EQ(ShellExecuteW(kNoWindow, L"print", L"https://example.invalid/", nullptr, nullptr, 1),
            kShellNoAssociation);
  EXPECT_EQ(ShellExecuteW(kNoWindow, nullptr, L"C:\\no\\such\\file.txt", nullptr, nullptr, 1),
            kShellFileNotFound);
}

}  // namespace
}  // namespace platform
