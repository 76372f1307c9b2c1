/*
 * Tests the reported program path: with a null module GetModuleFileNameW copies the fixed path,
 * cut to the buffer, and ProgramFolder gives its folder with a trailing backslash.
 */
#include <gtest/gtest.h>

#include "platform/kernel32/process_info.h"
#include "platform/testing/fixed_process_info.h"

namespace platform {
namespace {

TEST(ProcessInfo, ModuleFileNameReportsACutPathWithTheBufferSize) {
  testing::FixedExecutablePath exe(L"Z:\\opt\\skyramp\\skyramp");  // 22 characters
  wchar_t buffer[64];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 64), 22u);
  EXPECT_STREQ(buffer, L"Z:\\opt\\skyramp\\skyramp");
  // With ten characters, nine and the NUL fit, and the result is the buffer size.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 10), 10u);
  EXPECT_STREQ(buffer, L"Z:\\opt\\sk");
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 22), 22u);  // no room for the NUL: cut
  EXPECT_EQ(ProgramFolder(), L"Z:\\opt\\skyramp\\");
}

TEST(ProcessInfo, TheRealProgramFileIsAWindowsPath) {
  const std::wstring path = CurrentExecutablePath().Get();
  EXPECT_EQ(path.rfind(L"Z:\\", 0), 0u);
  EXPECT_NE(path.find(L"platform_kernel32_tests"), std::wstring::npos);
}

}  // namespace
}  // namespace platform
