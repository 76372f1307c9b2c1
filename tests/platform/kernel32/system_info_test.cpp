// kernel32's IsWow64Process.
#include <gtest/gtest.h>

#include "platform/kernel32/modules.h"
#include "platform/kernel32/system_info.h"

namespace platform {
namespace {

TEST(SystemInfo, Kernel32OffersIsWow64ProcessReportingA64BitKernel) {
  HMODULE kernel32 = LoadLibraryW(L"kernel32");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(LoadLibraryW(L"KERNEL32.DLL"), kernel32);
  const auto is_wow64 = GetProc<IsWow64ProcessFunction>(kernel32, "IsWow64Process");
  ASSERT_NE(is_wow64, nullptr);
  EXPECT_EQ(GetProcAddress(kernel32, "NoSuchExport"), nullptr);
  BOOL wow64 = 7;
  ASSERT_TRUE(is_wow64(GetCurrentProcess(), &wow64));
#if defined(_WIN64)
  EXPECT_EQ(wow64, 0);  // a 64-bit Windows process runs natively, not under WOW64
#else
  EXPECT_EQ(wow64 != 0, KernelIs64Bit());
#endif
  EXPECT_FALSE(is_wow64(reinterpret_cast<void*>(1234), &wow64));  // another process
#if !defined(_WIN32)  // Windows' own writes through the pointer unchecked
  EXPECT_FALSE(is_wow64(GetCurrentProcess(), nullptr));
#endif
  EXPECT_TRUE(FreeLibrary(kernel32));
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_TRUE(KernelIs64Bit());
#endif
}

}  // namespace
}  // namespace platform
