// The desktop entry that TileToast's CreateShortcut installs for Skyramp.
#include "suite/tiletoast/linux/shortcut.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/testing/temp_prefix.h"
#include "tests/support/scoped_environment.h"

namespace tiletoast {
namespace {

// Reads the whole file in binary so comparisons with DesktopEntry are byte for byte; a file that
// cannot be opened gives an empty string.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using test_support::ScopedEnvironment;

TEST(Shortcut, TheApplicationsFolderFollowsTheDataHome) {
  {
    // An absolute XDG_DATA_HOME is used as it is, with applications appended.
    ScopedEnvironment data("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(ApplicationsFolder(), std::filesystem::path("/data/home/applications"));
  }
  {
    // A relative XDG_DATA_HOME does not count, so the folder comes from HOME:
    // /home/me/.local/share/applications.
    ScopedEnvironment data("XDG_DATA_HOME", "relative/is/ignored");
    ScopedEnvironment home("HOME", "/home/me");
    EXPECT_EQ(ApplicationsFolder(), std::filesystem::path("/home/me/.local/share/applications"));
  }
  // With nullptr for both variables no folder can be formed and the result is nullopt.
  ScopedEnvironment data("XDG_DATA_HOME", nullptr);
  ScopedEnvironment home("HOME", nullptr);
  EXPECT_EQ(ApplicationsFolder(), std::nullopt);
}

TEST(Shortcut, TheEntryNamesTheProgramWithItsPathQuoted) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/opt/skyramp/skyramp", "Exec=\"/opt/skyramp/skyramp\"\n"},
      {"/opt/sky ramp/skyramp", "Exec=\"/opt/sky ramp/skyramp\"\n"},
      {"/opt/$a\"b`c\\d%e/skyramp", "Exec=\"/opt/\\\\$a\\\\\"b\\\\`c\\\\\\\\d%%e/skyramp\"\n"},
  };
  // In the third case the expected Exec value puts two backslashes before each dollar sign, double
  // quote and backquote, turns the single backslash into four and doubles the percent sign.
  for (const auto& c : cases) {
    const std::string entry = DesktopEntry(c.program);
    // Every entry opens with the same three lines whatever the program path.
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\nName=Skyramp\n")) << entry;
    EXPECT_NE(entry.find(c.exec), std::string::npos) << entry;
  }
  // A line break cannot stand in a value: no Exec line then.
  EXPECT_EQ(DesktopEntry("/opt/a\nExec=evil").find("Exec="), std::string::npos);
}

TEST(Shortcut, IsInstalledOnceAndReplacedWhenItDiffers) {
  platform::testing::TempPrefix folder;
  const std::filesystem::path applications = folder.path() / "share" / "applications";
  const std::filesystem::path file = applications / "skyramp.desktop";
  ASSERT_TRUE(InstallDesktopEntry(applications, "/opt/skyramp/skyramp"));
  EXPECT_EQ(Read(file), DesktopEntry("/opt/skyramp/skyramp"));
  // An unchanged entry must not be rewritten: the second install with the same path leaves the
  // modification time as it was.
  const auto written = std::filesystem::last_write_time(file);
  ASSERT_TRUE(InstallDesktopEntry(applications, "/opt/skyramp/skyramp"));
  EXPECT_EQ(std::filesystem::last_write_time(file), written);
  // A different path replaces the content, and no skyramp.desktop.new is left behind afterwards.
  ASSERT_TRUE(InstallDesktopEntry(applications, "/usr/bin/skyramp"));
  EXPECT_EQ(Read(file), DesktopEntry("/usr/bin/skyramp"));
  EXPECT_FALSE(std::filesystem::exists(applications / "skyramp.desktop.new"));
}

TEST(Shortcut, AReplacementKeepsTheModeAndNothingIsLostOrWrittenThroughALink) {
  platform::testing::TempPrefix folder;
  const std::filesystem::path applications = folder.path() / "applications";
  const std::filesystem::path file = applications / "skyramp.desktop";
  std::filesystem::create_directories(applications);
  std::ofstream(file) << "[Desktop Entry]\nExec=/old/skyramp\n";
  // The old entry gets mode 0640 so the test can see the replacement take over the old file's
  // mode.
  chmod(file.c_str(), 0640);
  // A link where a writer might put its temporary file.
  const std::filesystem::path victim = folder.path() / "victim";
  std::ofstream(victim) << "precious";
  // A writer that opened this name and followed the link would overwrite victim; the check below
  // proves it stays untouched.
  std::filesystem::create_symlink(victim, applications / "skyramp.desktop.new");
  ASSERT_TRUE(InstallDesktopEntry(applications, "/usr/bin/skyramp"));
  EXPECT_EQ(Read(file), DesktopEntry("/usr/bin/skyramp"));
  EXPECT_EQ(Read(victim), "precious");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // What cannot be read (a folder where the entry should be) is left as it is.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_FALSE(InstallDesktopEntry(applications, "/usr/bin/skyramp"));
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

}  // namespace
}  // namespace tiletoast
