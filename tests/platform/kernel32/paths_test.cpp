/*
 * Tests conversion between Windows paths and native ones, and the Windows-style shell helpers. On
 * Windows both directions only swap separators; elsewhere the Z: drive maps to the native root, C:
 * maps to drive_c under the temporary prefix, and native absolute paths gain Z:. The path helpers
 * and the case-ignoring file lookup are checked on every platform.
 */
#include "platform/kernel32/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

#if defined(_WIN32)
TEST(Paths, WindowsPathsAreNativeOnes) {
  EXPECT_EQ(ToNativePath(L"Z:\\opt\\app\\pic01.png"),
            std::filesystem::path(L"Z:\\opt\\app\\pic01.png"));
  EXPECT_EQ(ToNativePath(L"drivers\\MFDLL\\"), std::filesystem::path(L"drivers\\MFDLL\\"));
  EXPECT_EQ(ToWindowsPath("C:/Setup/x.exe"), L"C:\\Setup\\x.exe");
  EXPECT_EQ(ToWindowsPath("rel/x"), L"rel\\x");
}
#else
TEST(Paths, MapsWindowsPathsToNativeOnes) {
  // The prefix supplies the folder that C: paths are mapped under.
  testing::TempPrefix prefix;
  EXPECT_EQ(ToNativePath(L"Z:\\opt\\app\\Resource\\pic01.png"), "/opt/app/Resource/pic01.png");
  EXPECT_EQ(ToNativePath(L"z:/opt"), "/opt");
  EXPECT_EQ(ToNativePath(L"Z:\\"), "/");
  // A path that is already native or relative keeps its text, only separators change.
  EXPECT_EQ(ToNativePath(L"/usr/lib"), "/usr/lib");
  EXPECT_EQ(ToNativePath(L"drivers\\MFDLL\\"), "drivers/MFDLL/");
  EXPECT_EQ(ToNativePath(L"C:\\Setup\\x.exe"), prefix.path() / "drive_c" / "Setup/x.exe");
  EXPECT_EQ(ToWindowsPath("/opt/app/skyramp"), L"Z:\\opt\\app\\skyramp");
  EXPECT_EQ(ToWindowsPath("rel/x"), L"rel\\x");
}
#endif

TEST(Paths, ShellHelpersFollowTheWindowsRules) {
  struct Case {
    std::wstring in, removed;
  };
  // Each case pairs a path with what PathRemoveFileSpec leaves: the last part goes, but a root
  // such as "Z:\" or "\" stays, and a bare name becomes empty.
  const Case cases[] = {
      {L"Z:\\a\\b.exe", L"Z:\\a"},
      {L"Z:\\a", L"Z:\\"},
      {L"Z:\\", L"Z:\\"},
      {L"b.exe", L""},
      {L"\\x", L"\\"},
      {L"a\\b", L"a"},
  };
  for (const Case& c : cases) {
    std::wstring path = c.in;
    PathRemoveFileSpec(path);
    EXPECT_EQ(path, c.removed) << c.in;
  }
  std::wstring folder = L"Z:\\a";
  PathAddBackslash(folder);
  EXPECT_EQ(folder, L"Z:\\a\\");
  // A second call changes nothing: the backslash is only added when missing.
  PathAddBackslash(folder);
  EXPECT_EQ(folder, L"Z:\\a\\");
  EXPECT_EQ(ExtractFilePath(L"Z:\\Tools\\app.exe"), L"Z:\\Tools\\");
  // The result runs up to and including the last separator or drive colon, so "C:app.exe" gives
  // "C:".
  EXPECT_EQ(ExtractFilePath(L"C:app.exe"), L"C:");
  EXPECT_EQ(ExtractFilePath(L"app.exe"), L"");
}

TEST(Paths, FindsFilesWhoseCaseDiffers) {
  testing::TempPrefix prefix;
  std::filesystem::create_directories(prefix.path() / "Lib");
  std::ofstream(prefix.path() / "Lib" / "vmacpi.so") << "x";
  // Both the folder and the file name differ in case from what is on disk.
  const auto found = FindFileIgnoringCase(prefix.path() / "LIB" / "VMACPI.SO");
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::filesystem::equivalent(*found, prefix.path() / "Lib" / "vmacpi.so"));
  // An exact match comes back as given.
  EXPECT_EQ(FindFileIgnoringCase(prefix.path() / "Lib" / "vmacpi.so"),
            prefix.path() / "Lib" / "vmacpi.so");
  EXPECT_FALSE(FindFileIgnoringCase(prefix.path() / "lib" / "other.so"));
}

}  // namespace
}  // namespace platform
