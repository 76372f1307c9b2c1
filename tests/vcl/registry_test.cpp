// TRegistry over the hive of a fresh prefix.
#include "vcl/registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel32/prefix.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/temp_prefix.h"
#include "vcl/exceptions.h"

namespace vcl {
namespace {

// Relative to the root key, without a leading backslash; CurrentPath reports an open key in this
// same form.
constexpr wchar_t kKey[] = L"SOFTWARE\\VEMO\\Orvane\\Skyramp";

// Replaces the prefix's hive file with a .reg header and the body. The temporary stream is closed
// at the end of the statement, so the file is complete before the next call.
void WriteHive(const std::string& body) {
  std::ofstream(platform::HiveFile()) << "Windows Registry Editor Version 5.00\n\n" << body;
}

// Returns the ERegistryException's message, or "no error" when the call returns normally; any
// other exception propagates.
std::wstring ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ERegistryException& error) {
    return error.Message();
  }
  return L"no error";
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from the same key under HKEY_LOCAL_MACHINE holding a DWORD, a string and
    // an expandable string (hex(2)).
    WriteHive(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane\\Skyramp]\n"
        "\"1\"=dword:05000043\n"
        "\"2\"=\"text\"\n"
        "\"3\"=hex(2):25,00,41,00,25,00,00,00\n");
  }
  // Made with the fixture, before SetUp writes the hive file.
  platform::testing::TempPrefix prefix_;
};

TEST_F(Registry, ReadsIntegersAndStringsAndRefusesOtherTypes) {
  // A new TRegistry starts on HKEY_CURRENT_USER with KEY_ALL_ACCESS, so the HKEY_LOCAL_MACHINE key
  // is not found until the root is changed.
  TRegistry registry;
  EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(registry.Access(), KEY_ALL_ACCESS);
  EXPECT_FALSE(registry.OpenKey(kKey, false));  // not under HKEY_CURRENT_USER
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  EXPECT_EQ(registry.CurrentPath(), kKey);
  EXPECT_TRUE(registry.ValueExists(L"1"));
  EXPECT_FALSE(registry.ValueExists(L"4"));
  EXPECT_EQ(registry.ReadInteger(L"1"), 0x05000043);
  EXPECT_EQ(registry.ReadString(L"2"), L"text");
  // ReadString accepts the expandable-string value as well as plain strings.
  EXPECT_EQ(registry.ReadString(L"3"), L"%A%");
  // A missing value reads as an empty string, but ReadInteger on a missing value throws.
  EXPECT_EQ(registry.ReadString(L"4"), L"");
  EXPECT_EQ(ErrorOf([&] { registry.ReadInteger(L"2"); }), L"Invalid data type for '2'");
  EXPECT_EQ(ErrorOf([&] { registry.ReadString(L"1"); }), L"Invalid data type for '1'");
  EXPECT_EQ(ErrorOf([&] { registry.ReadInteger(L"4"); }), L"Failed to get data for '4'");
  // After CloseKey the path is empty and no value exists any more.
  registry.CloseKey();
  EXPECT_EQ(registry.CurrentPath(), L"");
  EXPECT_FALSE(registry.ValueExists(L"1"));
}

TEST_F(Registry, OpensWithoutCreatingAndFollowsRelativePaths) {
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry.OpenKey(L"SOFTWARE\\VEMO\\Missing", false));
  EXPECT_FALSE(registry.KeyExists(L"SOFTWARE\\VEMO\\Missing"));
  // A leading backslash starts from the root and a path without one goes below the open key. A
  // trailing backslash is accepted.
  ASSERT_TRUE(registry.OpenKey(L"\\SOFTWARE\\VEMO\\", false));
  ASSERT_TRUE(registry.OpenKey(L"Orvane\\Skyramp", false));  // below the open key
  EXPECT_EQ(registry.CurrentPath(), kKey);
  ASSERT_TRUE(registry.OpenKey(L"\\SOFTWARE", false));  // from the root again
  EXPECT_EQ(registry.CurrentPath(), L"SOFTWARE");
  EXPECT_FALSE(registry.OpenKey(L"NotThere", false));
  EXPECT_EQ(registry.CurrentPath(), L"SOFTWARE");  // a failed open keeps the open key

  // Creating is allowed where asked for, and writes go through at once.
  ASSERT_TRUE(registry.OpenKey(L"\\SOFTWARE\\VEMO\\New", true));
  registry.WriteInteger(L"n", -2);
  registry.WriteString(L"s", L"x");
  TRegistry reader(KEY_READ);
  reader.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reader.OpenKey(L"SOFTWARE\\VEMO\\New", false));
  EXPECT_EQ(reader.ReadInteger(L"n"), -2);
  EXPECT_EQ(reader.ReadString(L"s"), L"x");
  EXPECT_EQ(ErrorOf([&] { reader.WriteInteger(L"n", 1); }), L"Failed to set data for 'n'");
}

TEST_F(Registry, FullAccessNeedsAWritableHiveAndValuesAreReadFresh) {
  {
    // While the hive is read-only, a full-access open fails. OpenKeyReadOnly and a KEY_READ open
    // (even with KEY_WOW64_32KEY) still succeed.
    platform::testing::ReadOnlyRegistry read_only;
    TRegistry registry;  // KEY_ALL_ACCESS
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey(kKey, false));
    EXPECT_TRUE(registry.OpenKeyReadOnly(kKey));
    TRegistry reader(KEY_READ | KEY_WOW64_32KEY);
    reader.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reader.OpenKey(kKey, false));
  }
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  EXPECT_EQ(registry.ReadInteger(L"1"), 0x05000043);
  // The hive file is rewritten while the key is open. After reopening, the new value is read, so
  // values are not kept from before.
  WriteHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane\\Skyramp]\n\"1\"=dword:05000041\n");
  registry.CloseKey();
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  EXPECT_EQ(registry.ReadInteger(L"1"), 0x05000041);
}

}  // namespace
}  // namespace vcl
