#include "platform/advapi32/registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel32/prefix.h"
#include "platform/kernel32/version.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

void WriteHive(const std::string& body) {
  std::ofstream(HiveFile()) << "Windows Registry Editor Version 5.00\n\n" << body;
}

TEST(Registry, ReadsTheHiveAfreshOnEveryOpen) {
  testing::TempPrefix prefix;
  EXPECT_FALSE(
      RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO", RegistryAccess::Read));
  WriteHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane\\Skyramp]\n\"1\"=dword:00000007\n");
  EXPECT_EQ(
      ReadRegistryDword(RegistryRoot::LocalMachine, L"\\SOFTWARE\\VEMO\\Orvane\\Skyramp\\", L"1"),
      7u);
  WriteHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane\\Skyramp]\n\"1\"=dword:00000008\n");
  EXPECT_EQ(ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane\\Skyramp", L"1"),
            8u);
  // A value of another type is not a number.
  EXPECT_FALSE(
      ReadRegistryString(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane\\Skyramp", L"1"));
}

TEST(Registry, WritesGoThroughAtOnceAndKeepOtherKeys) {
  testing::TempPrefix prefix;
  WriteHive("[HKEY_LOCAL_MACHINE\\Keep]\n\"a\"=\"b\"\n");
  auto key =
      RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\New", RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->SetValue(L"n", RegistryValue::Dword(5)));
  EXPECT_TRUE(key->HasValue(L"N"));
  EXPECT_EQ(ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\New", L"n"), 5u);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::LocalMachine, L"Keep", L"a"), L"b");
  EXPECT_TRUE(key->DeleteValue(L"n"));
  EXPECT_FALSE(key->DeleteValue(L"n"));
  EXPECT_FALSE(ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\New", L"n"));
  // Classes live under HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
  EXPECT_EQ(RegistryKeyPath(RegistryRoot::ClassesRoot, L"CLSID"),
            L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID");
}

TEST(Registry, FullAccessNeedsAWritableHive) {
  testing::TempPrefix prefix;
  WriteHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane]\n\"HMDllPath\"=\"x\"\n");
  testing::ReadOnlyRegistry read_only;
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane",
                                 RegistryAccess::Full));
  auto key = RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane",
                               RegistryAccess::Read);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->SetValue(L"x", RegistryValue::Dword(1)));
  EXPECT_FALSE(
      RegistryKey::Open(RegistryRoot::LocalMachine, L"Missing", RegistryAccess::Read, true));
}

TEST(Registry, SystemVersionIsASetting) {
  testing::TempPrefix prefix;
  EXPECT_EQ(GetVersion(), 6u | (1u << 8));
  const char* texts[] = {"6.2", "6.3", "10.0", "junk", "6.", "300.1"};
  const DWORD expected[] = {6u | (2u << 8), 6u | (3u << 8), 10u,
                            6u | (1u << 8), 6u | (1u << 8), 6u | (1u << 8)};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    WriteHive(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
                          "\"CurrentVersion\"=\"") +
              texts[i] + "\"\n");
    EXPECT_EQ(GetVersion(), expected[i]) << texts[i];
  }
}

}  // namespace
}  // namespace platform
