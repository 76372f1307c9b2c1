#include <gtest/gtest.h>

#include "platform/kernel32/named_mutex.h"
#include "platform/kernel32/process_info.h"
#include "platform/testing/fixed_process_info.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

TEST(ProcessInfo, ModuleFileNameReportsACutPathWithTheBufferSize) {
  testing::FixedExecutablePath exe(L"Z:\\opt\\skyramp\\skyramp");  // 22 characters
  wchar_t buffer[64];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 64), 22u);
  EXPECT_STREQ(buffer, L"Z:\\opt\\skyramp\\skyramp");
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 10), 10u);
  EXPECT_STREQ(buffer, L"Z:\\opt\\sk");
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 22), 22u);  // no room for the NUL: cut
  EXPECT_EQ(ProgramFolder(), L"Z:\\opt\\skyramp\\");
}

TEST(ProcessInfo, TheRealProgramFileIsAWindowsPath) {
  const std::wstring path = CurrentExecutablePath().Get();
  EXPECT_EQ(path.rfind(L"Z:\\", 0), 0u);
  EXPECT_NE(path.find(L"platform_tests"), std::wstring::npos);
}

TEST(NamedMutex, SecondHolderSeesItExists) {
  testing::TempPrefix prefix;
  NamedMutex first(L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084-test");
  ASSERT_TRUE(first.Valid());
  EXPECT_FALSE(first.AlreadyExists());
  {
    NamedMutex second(L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084-test");
    EXPECT_TRUE(second.AlreadyExists());
  }
  NamedMutex other(L"another/name");
  EXPECT_FALSE(other.AlreadyExists());
}

}  // namespace
}  // namespace platform
