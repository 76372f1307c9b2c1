/*
 * Exercises registry access through the hive file at HiveFile() inside the temporary prefix that
 * each TempPrefix sets up. Reads parse the file anew on each open. Writes rewrite it at once and
 * keep other keys, comments, unreadable lines, line order and the file's mode. A file too large or
 * not in the text format is neither read nor replaced. Messages go to debug output, which
 * RecordingDebugOutput captures and LinesWith counts, and each reason or wrong type is reported
 * once. GetVersion takes its result from a CurrentVersion string in the hive.
 */
#include "platform/advapi32/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/kernel32/prefix.h"
#include "platform/kernel32/version.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

// Replaces the whole hive file with the text header and body; the stream is in text mode, so on
// Windows each newline is written as CRLF.
void WriteHive(const std::string& body) {
  std::ofstream(HiveFile()) << "Windows Registry Editor Version 5.00\n\n" << body;
}

// Reads the file byte for byte so that tests can compare exact contents.
std::string ReadHiveBytes() {
  std::ifstream in(HiveFile(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the captured debug lines that contain part, so a test can check that a message appears
// exactly once.
std::size_t LinesWith(const testing::RecordingDebugOutput& debug, std::wstring_view part) {
  std::size_t count = 0;
  for (const std::wstring& line : debug.lines()) {
    count += line.find(part) != std::wstring::npos ? 1 : 0;
  }
  return count;
}

#if !defined(_WIN32)
// Gives the permission bits of the hive file, or 0 when stat fails.
mode_t HiveMode() {
  struct stat info {};
  return stat(HiveFile().c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
#endif

constexpr const char* kSkyrampKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane\\Skyramp]\n";

TEST(Registry, ReadsTheHiveAfreshOnEveryOpen) {
  testing::TempPrefix prefix;
  // Before any hive is written, nothing can be opened.
  EXPECT_FALSE(
      RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO", RegistryAccess::Read));
  WriteHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane\\Skyramp]\n\"1\"=dword:00000007\n");
  // A leading and a trailing backslash in the subkey path are accepted.
  EXPECT_EQ(
      ReadRegistryDword(RegistryRoot::LocalMachine, L"\\SOFTWARE\\VEMO\\Orvane\\Skyramp\\", L"1"),
      7u);
  // Rewriting the file without reopening anything changes the next read, so nothing is cached
  // between opens.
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
  // The last argument asks for the key to be created.
  auto key =
      RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\New", RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->SetValue(L"n", RegistryValue::Dword(5)));
  // Value names match regardless of ASCII case.
  EXPECT_TRUE(key->HasValue(L"N"));
  // The write is already in the file: a separate read sees it.
  EXPECT_EQ(ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\New", L"n"), 5u);
  // The key written before the change is still there.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::LocalMachine, L"Keep", L"a"), L"b");
  EXPECT_TRUE(key->DeleteValue(L"n"));
  // Deleting a value that no longer exists fails.
  EXPECT_FALSE(key->DeleteValue(L"n"));
  EXPECT_FALSE(ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\New", L"n"));
  // Classes live under HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
  EXPECT_EQ(RegistryKeyPath(RegistryRoot::ClassesRoot, L"CLSID"),
            L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID");
}

TEST(Registry, FullAccessNeedsAWritableHive) {
  testing::TempPrefix prefix;
  WriteHive("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane]\n\"HMDllPath\"=\"x\"\n");
  // While read_only exists, opening with Full access fails; Read access still works, but a write
  // through it fails.
  testing::ReadOnlyRegistry read_only;
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane",
                                 RegistryAccess::Full));
  auto key = RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane",
                               RegistryAccess::Read);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->SetValue(L"x", RegistryValue::Dword(1)));
  // Asking to create a missing key with only Read access fails.
  EXPECT_FALSE(
      RegistryKey::Open(RegistryRoot::LocalMachine, L"Missing", RegistryAccess::Read, true));
}

TEST(Registry, SystemVersionIsASetting) {
  testing::TempPrefix prefix;
  // With no hive the version is 6.1, with the major version in the low byte and the minor in the
  // next: 6 | 1<<8 is 0x106.
  EXPECT_EQ(GetVersion(), 6u | (1u << 8));
  const char* texts[] = {"6.2", "6.3", "10.0", "junk", "6.", "300.1"};
  const DWORD expected[] = {6u | (2u << 8), 6u | (3u << 8), 10u,
                            6u | (1u << 8), 6u | (1u << 8), 6u | (1u << 8)};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    // Each pass rewrites the hive, and GetVersion reads the new value.
    WriteHive(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
                          "\"CurrentVersion\"=\"") +
              texts[i] + "\"\n");
    EXPECT_EQ(GetVersion(), expected[i]) << texts[i];
  }
}

TEST(Registry, AHiveThatCannotBeReadWholeIsNeverReplaced) {
  const std::string settings = std::string("Windows Registry Editor Version 5.00\n\n") +
                               kSkyrampKey + "\"1\"=dword:05000051\n";
  struct Case {
    const char* what;
    std::string bytes;
    const wchar_t* reason;
  };
  // 17u << 20 is 17 MiB of semicolons, past the 16 MiB limit, with valid settings in front of
  // them. The eight leading bytes of the second case are given with an explicit length because
  // they contain zero bytes.
  const Case cases[] = {
      // Settings followed by comments beyond the size the registry reads (16 MiB).
      {"too large", settings + std::string(17u << 20, ';').append("\n"), L"larger than"},
      // Another format altogether (a binary hive of Windows begins with "regf").
      {"not a hive", std::string("regf\0\0\0\x01", 8) + "\n" + settings, L"not a registry file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh prefix, so the files do not mix.
    testing::TempPrefix prefix;
    std::ofstream(HiveFile(), std::ios::binary) << c.bytes;
#if !defined(_WIN32)
    // Sets a known mode to check after the failed write.
    chmod(HiveFile().c_str(), 0644);
#endif
    testing::RecordingDebugOutput debug;
    // Reading finds nothing and says why, once.
    EXPECT_FALSE(
        ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane\\Skyramp", L"1"));
    // The second read must not repeat the message.
    EXPECT_FALSE(
        ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane\\Skyramp", L"1"));
    EXPECT_EQ(LinesWith(debug, c.reason), 1u);
    // A write fails, says why, and leaves the file as it was.
    debug.clear();
    auto key =
        RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\New", RegistryAccess::Full, true);
    // Either the open or the write may be the step that fails, but the two must not both succeed.
    EXPECT_FALSE(key && key->SetValue(L"n", RegistryValue::Dword(5)));
    EXPECT_GE(LinesWith(debug, L"left as it is"), 1u);
    // EXPECT_TRUE on == prints only the message on failure, not both byte strings.
    EXPECT_TRUE(ReadHiveBytes() == c.bytes) << "the hive was replaced";
#if !defined(_WIN32)
    EXPECT_EQ(HiveMode(), 0644u);
#endif
  }
}

TEST(Registry, ARewriteKeepsCommentsLinesItCannotReadAndTheFilesMode) {
  testing::TempPrefix prefix;
  // A hand-edited file: a comment above the first key, a comment before a value, an unreadable
  // dword, and a comment at the key's end.
  std::ofstream(HiveFile()) << "Windows Registry Editor Version 5.00\n"
                               "; the settings of this machine, edited by hand\n"
                               "\n"
                            << kSkyrampKey
                            << "; level 0 on Ctrl+Alt+Q\n"
                               "\"1\"=dword:05000051\n"
                               "\"2\"=dword:xyz\n"
                               "\"3\"=dword:05000043\n"
                               "; the end of the hot keys\n";
#if !defined(_WIN32)
  chmod(HiveFile().c_str(), 0644);
#endif
  auto key = RegistryKey::Open(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane\\Skyramp",
                               RegistryAccess::Full);
  ASSERT_TRUE(key);
  // Changes an existing value, then adds a new one.
  ASSERT_TRUE(key->SetValue(L"3", RegistryValue::Dword(0x05000053)));
  ASSERT_TRUE(key->SetValue(L"4", RegistryValue::Dword(4)));
  const std::string text = ReadHiveBytes();
  // These pieces must still appear, in this order: the comments, the unreadable line, and 3 with
  // its new value in its old place.
  const std::string in_order[] = {
      "; the settings of this machine, edited by hand\n",
      "; level 0 on Ctrl+Alt+Q\n\"1\"=dword:05000051\n",
      "\"2\"=dword:xyz\n",
      "\"3\"=dword:05000053\n",
      "; the end of the hot keys\n",
  };
  std::size_t at = 0;
  for (const std::string& part : in_order) {
    // Each search starts after the previous match, which checks the order; on a miss the start
    // stays put, so later pieces are still looked for.
    const std::size_t found = text.find(part, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "in\n" << text;
    at = found == std::string::npos ? at : found + part.size();
  }
  EXPECT_EQ(ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\VEMO\\Orvane\\Skyramp", L"4"),
            4u);
#if !defined(_WIN32)
  EXPECT_EQ(HiveMode(), 0644u);
#endif
  // Written again, the file stays as it is.
  ASSERT_TRUE(key->SetValue(L"4", RegistryValue::Dword(4)));
  EXPECT_EQ(ReadHiveBytes(), text);
}

TEST(Registry, ASettingOfTheWrongTypeIsReportedOnce) {
  testing::TempPrefix prefix;
  WriteHive(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Skyramp\\vmacpi]\n\"Board\"=dword:00000001\n\"Backend\"="
      "\"sysfs\"\n");
  testing::RecordingDebugOutput debug;
  // Two passes: each wrong-typed read fails both times but is reported only the first time.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(
        ReadRegistryString(RegistryRoot::LocalMachine, L"SOFTWARE\\Skyramp\\vmacpi", L"Board"));
    EXPECT_FALSE(
        ReadRegistryDword(RegistryRoot::LocalMachine, L"SOFTWARE\\Skyramp\\vmacpi", L"Backend"));
  }
  // The message names the value and both the stored type and the asked type.
  EXPECT_EQ(LinesWith(debug, L"vmacpi\\Board is a number (REG_DWORD), not a text (REG_SZ)"), 1u);
  EXPECT_EQ(LinesWith(debug, L"vmacpi\\Backend is a text (REG_SZ), not a number (REG_DWORD)"), 1u);
  // A missing value says nothing.
  EXPECT_FALSE(
      ReadRegistryString(RegistryRoot::LocalMachine, L"SOFTWARE\\Skyramp\\vmacpi", L"SysfsRoot"));
  // Only the two type messages were written.
  EXPECT_EQ(debug.lines().size(), 2u);
}

}  // namespace
}  // namespace platform
