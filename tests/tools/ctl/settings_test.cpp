// skyramp-ctl settings: every setting written as people write it, read back, reset; values
// that do not fit refused with a message and the hive left as it was; the README's table.
#include "tools/ctl/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/kernel32/prefix.h"
#include "platform/advapi32/registry.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/temp_prefix.h"
#include "suite/vmacpi/board_file.h"
#include "tools/ctl/ctl_tool.h"

namespace tools {
namespace {

using platform::RegistryValue;

// Drives the skyramp-ctl settings commands in-process through RunCtlTool inside a temporary prefix
// and checks the registry after each run. ReadFile reads the hive file's bytes, Stored reads a
// setting's raw registry value, and Ctl captures a run's status and both output streams. One test
// round-trips every setting through reset, set, list and reset, and fails if AllSettings holds a
// setting it skipped. The others check that refused values, a read-only registry and a wrongly
// typed stored value leave the hive and the shown text as expected, and that README.md carries the
// settings table.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Opens the setting's key under LocalMachine for reading only; a missing key gives nullopt, so a
// setting that was never written reads as absent.
std::optional<RegistryValue> Stored(const Setting& setting) {
  const auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, setting.key,
                                               platform::RegistryAccess::Read);
  return key ? key->Value(setting.value) : std::nullopt;
}

struct CtlRun {
  int status;
  std::string out;
  std::string err;
};

// Uses string streams in place of the console, so each call sees whatever registry the enclosing
// TempPrefix set up.
CtlRun Ctl(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCtlTool(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Settings, EverySettingRoundTripsThroughTheHive) {
  platform::testing::TempPrefix prefix;
  const std::filesystem::path board = prefix.path() / "my.board";
  std::ofstream(board) << vmacpi::DefaultBoardText();
  const std::filesystem::path folder = prefix.path() / "tree";
  std::filesystem::create_directory(folder);
  // The expected texts are normalised the same way the tool shows them; the wide copies widen char
  // by char, so the expected stored strings equal the narrow text character for character.
  const std::string board_text = std::filesystem::path(board).lexically_normal().string();
  const std::string folder_text = std::filesystem::path(folder).lexically_normal().string();
  const std::wstring board_wide(board_text.begin(), board_text.end());
  const std::wstring folder_wide(folder_text.begin(), folder_text.end());

  // Written and shown forms differ where the tool normalises: a loosely written hot key is listed
  // in canonical order and case, and SYSFS is kept as sysfs.
  const struct {
    const char* name;
    std::string written;  // as given on the command line
    std::string shown;    // as listed afterwards
    RegistryValue stored;
  } cases[] = {
      {"hotkey.level0", "Ctrl+Alt+1", "Ctrl+Alt+1", RegistryValue::Dword(0x06000031)},
      {"hotkey.level1", "super + shift + f5", "Shift+Super+F5", RegistryValue::Dword(0x09000074)},
      {"hotkey.level2", "F9", "F9", RegistryValue::Dword(0x00000078)},
      {"toast", "on", "on", RegistryValue::String(L"6.2")},
      {"backend", "SYSFS", "sysfs", RegistryValue::String(L"sysfs")},
      {"board", board_text, board_text, RegistryValue::String(board_wide)},
      {"sysfs-root", folder_text, folder_text, RegistryValue::String(folder_wide)},
      {"hid-transport", "casesim", "casesim", RegistryValue::String(L"casesim")},
      {"casesim-socket", "/run/user/1000/x.sock", "/run/user/1000/x.sock",
       RegistryValue::String(L"/run/user/1000/x.sock")},
      {"sensor-root", folder_text, folder_text, RegistryValue::String(folder_wide)},
      {"sensor-library", "Z:\\opt\\hm\\SensorLib.dll", "Z:\\opt\\hm\\SensorLib.dll",
       RegistryValue::String(L"Z:\\opt\\hm\\SensorLib.dll")},
  };
  std::set<std::string> covered;
  for (const auto& c : cases) {
    const Setting* setting = FindSetting(c.name);
    ASSERT_NE(setting, nullptr) << c.name;
    covered.insert(c.name);
    // The test prefix names the simulated board; every setting starts from its default here.
    ASSERT_EQ(Ctl({"settings", "reset", c.name}).status, kCtlOk);
    EXPECT_EQ(CurrentSettingText(*setting), setting->default_text) << c.name;

    const CtlRun set = Ctl({"settings", "set", c.name, c.written});
    EXPECT_EQ(set.status, kCtlOk) << c.name << ": " << set.err;
    // set echoes the accepted value in its shown form, for example "hotkey.level1 =
    // Shift+Super+F5\n".
    EXPECT_EQ(set.out, std::string(c.name) + " = " + c.shown + "\n");
    EXPECT_EQ(Stored(*setting), c.stored) << c.name;
    EXPECT_EQ(CurrentSettingText(*setting), c.shown) << c.name;
    const CtlRun listed = Ctl({"settings"});
    // The full listing follows each value with two spaces and the default; only the part up to
    // "(default " is pinned here.
    EXPECT_NE(listed.out.find(std::string(c.name) + " = " + c.shown + "  (default "),
              std::string::npos)
        << listed.out;

    const CtlRun reset = Ctl({"settings", "reset", c.name});
    EXPECT_EQ(reset.status, kCtlOk) << reset.err;
    // Reset deletes the value rather than writing the default, so Stored finds nothing.
    EXPECT_FALSE(Stored(*setting)) << c.name;
    EXPECT_EQ(CurrentSettingText(*setting), setting->default_text) << c.name;
  }
  // Catches a setting added to AllSettings without a matching case above.
  for (const Setting& setting : AllSettings()) {
    EXPECT_TRUE(covered.count(std::string(setting.name))) << setting.name << " is not tested";
  }
}

TEST(Settings, AValueThatDoesNotFitIsRefusedAndNothingChanges) {
  platform::testing::TempPrefix prefix;
  // Level 0 is bound first so the level-1 case with the same combination has something to clash
  // with, and so the hive file is non-empty for the snapshot.
  ASSERT_EQ(Ctl({"settings", "set", "hotkey.level0", "Ctrl+Alt+1"}).status, kCtlOk);
  // Its text is not a valid board; being a file and not a folder, it also serves as the bad value
  // for sensor-root.
  std::ofstream(prefix.path() / "bad.board") << "group 15\n  item nonsense\n";
  // Byte snapshot of the hive file; every refusal below must leave it identical.
  const std::string before = ReadFile(platform::HiveFile());
  ASSERT_FALSE(before.empty());

  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"settings", "set", "hotkey.level1", "Ctrl+Alt+1"},
       kCtlNoProgram,
       "Ctrl+Alt+1 selects level 0 already"},
      {{"settings", "set", "hotkey.level1", "Shift+B"}, kCtlNoProgram, "is typing"},
      {{"settings", "set", "hotkey.level1", "B"}, kCtlNoProgram, "is typing"},
      {{"settings", "set", "hotkey.level1", "Ctrl+Hyper+B"},
       kCtlNoProgram,
       "\"Hyper\" is not a key name"},
      {{"settings", "set", "hotkey.level1", "Ctrl+Alt"}, kCtlNoProgram, "names no key"},
      {{"settings", "set", "hotkey.level1", "Ctrl+A+B"}, kCtlNoProgram, "names two keys"},
      {{"settings", "set", "hotkey.level1", "Ctrl+Ctrl+B"}, kCtlNoProgram, "written twice"},
      {{"settings", "set", "hotkey.level1", "Ctrl++"}, kCtlNoProgram, "empty part"},
      {{"settings", "set", "hotkey.level1", "F25"}, kCtlNoProgram, "not a key name"},
      {{"settings", "set", "toast", "yes"}, kCtlNoProgram, "not one of on, off"},
      {{"settings", "set", "backend", "acpi"}, kCtlNoProgram, "not one of auto, ppd, sysfs, simulated"},
      {{"settings", "set", "hid-transport", "usb"}, kCtlNoProgram, "not one of system, casesim"},
      {{"settings", "set", "board", "/no/such/file.board"}, kCtlNoProgram, "is not a file"},
      {{"settings", "set", "board", (prefix.path() / "bad.board").string()},
       kCtlNoProgram,
       "is not a valid board file"},
      {{"settings", "set", "sysfs-root", "/no/such/folder"}, kCtlNoProgram, "is not a folder"},
      {{"settings", "set", "sensor-root", (prefix.path() / "bad.board").string()},
       kCtlNoProgram,
       "is not a folder"},
      {{"settings", "set", "casesim-socket", ""}, kCtlNoProgram, "the value is empty"},
      {{"settings", "set", "no-such-setting", "1"}, kCtlUsage, "unknown setting"},
      {{"settings", "set", "toast"}, kCtlUsage, "takes NAME VALUE"},
      {{"settings", "reset"}, kCtlUsage, "takes NAME"},
      {{"settings", "frob"}, kCtlUsage, "unknown settings command"},
  };
  // Bad values end with kCtlNoProgram and malformed commands with kCtlUsage; either way nothing
  // goes to out, the message on err names the problem, and the last argument labels the failure.
  for (const auto& c : cases) {
    const CtlRun run = Ctl(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(ReadFile(platform::HiveFile()), before) << c.args.back();
  }
}

TEST(Settings, AHiveThatCannotBeWrittenIsSaidAndNothingChanges) {
  platform::testing::TempPrefix prefix;
  ASSERT_EQ(Ctl({"settings", "set", "backend", "sysfs"}).status, kCtlOk);
  // While read_only lives the hive cannot be written; backend was set before it, so there is a
  // stored value for both commands to fail against.
  platform::testing::ReadOnlyRegistry read_only;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings", "set", "backend", "simulated"},
        {"settings", "reset", "backend"}}) {
    const CtlRun run = Ctl(args);
    EXPECT_EQ(run.status, kCtlNoProgram);
    EXPECT_NE(run.err.find("the registry cannot be written"), std::string::npos) << run.err;
  }
  // Neither the failed set nor the failed reset touched the stored sysfs.
  EXPECT_EQ(CurrentSettingText(*FindSetting("backend")), "sysfs");
}

TEST(Settings, AValueOfTheWrongTypeInTheHiveIsShownAsSuch) {
  platform::testing::TempPrefix prefix;
  const Setting& hot_key = *FindSetting("hotkey.level2");
  // Writes straight to the registry so a string can land where the setting expects a DWORD,
  // bypassing the tool's checks.
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, hot_key.key,
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(hot_key.value, RegistryValue::String(L"Alt+C")));
  // rfind at position 0 is a starts-with test: the shown text opens with the type complaint,
  // whatever follows it.
  EXPECT_EQ(CurrentSettingText(hot_key).rfind("(not a REG_DWORD", 0), 0u);
  // An unnamed code is shown as it is.
  ASSERT_TRUE(key->SetValue(hot_key.value, RegistryValue::Dword(0x050000FF)));
  EXPECT_EQ(CurrentSettingText(hot_key), "0x050000FF");
}

#if !defined(_WIN32)
// Runs only on non-Windows builds; it needs SKYRAMP_SOURCE_DIR set to the source tree, and the
// generated table must appear verbatim in README.md.
TEST(Settings, TheReadmeShowsTheTableOfEverySetting) {
  const char* source = std::getenv("SKYRAMP_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string readme = ReadFile(std::filesystem::path(source) / "README.md");
  EXPECT_NE(readme.find(SettingsMarkdownTable()), std::string::npos)
      << "README.md lacks the settings table; 'skyramp-ctl settings --markdown' prints it:\n"
      << SettingsMarkdownTable();
}
#endif

}  // namespace
}  // namespace tools
