#include "platform/kernel32/code_page.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/service.h"

namespace platform {
namespace {

TEST(CodePage, Windows1252IsTheDefault) {
  EXPECT_EQ(CurrentCodePage().Id(), 1252u);
  EXPECT_EQ(AnsiToWide("Caf\xE9 \x80"), L"Caf\u00e9 \u20ac");
  EXPECT_EQ(WideToAnsi(L"Caf\u00e9 \u20ac"), "Caf\xE9 \x80");
}

TEST(CodePage, UndefinedBytesAndMissingCharacters) {
  // 0x81 is not defined in Windows-1252: Windows maps it to U+0081.
  EXPECT_EQ(AnsiToWide("a\x81"
                       "b"),
            L"a\u0081b");
  EXPECT_EQ(WideToAnsi(L"\u4e2d"), "?");
  EXPECT_EQ(AnsiToWide(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(CodePage, OtherCodePagesWidenByTheirOwnTable) {
  auto cyrillic = MakeCodePage(1251);
  ASSERT_TRUE(cyrillic);
  ScopedService<CodePage> scope(*cyrillic);
  EXPECT_EQ(AnsiToWide("\xC0"), L"\u0410");
  auto chinese = MakeCodePage(950);
  ASSERT_TRUE(chinese);
  EXPECT_EQ(chinese->ToWide("\xBD\x54\xA9\x77"), L"\u78ba\u5b9a");  // 確定
#if defined(_WIN32)
  EXPECT_EQ(chinese->ToWide("\xBD"), L"?");  // cut short: the system's default character
#else
  EXPECT_EQ(chinese->ToWide("\xBD"), L"\uFFFD");  // cut short
#endif
  EXPECT_FALSE(MakeCodePage(4));
}

}  // namespace
}  // namespace platform
