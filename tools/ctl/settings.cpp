/*
 * Describes every setting skyramp-ctl can show or change, each bound to one value under
 * HKEY_LOCAL_MACHINE, and reads, writes and resets them. AllSettings builds the table once: one
 * hot-key setting per level slot, then the fixed ones. SetSetting picks a checker by the setting's
 * kind, and each checker either refuses with a reason or hands a registry value and its shown text
 * to Write. CurrentSettingText falls back to the default text when the value is missing, and
 * ResetSetting deletes the value so that the default applies again.
 */
#include "tools/ctl/settings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Director.h"
#include "app/Probesensor.h"
#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "shared/cli/quoted.h"
#include "shared/level_slots.h"
#include "suite/vmacpi/board_file.h"
#include "suite/vmacpi/settings.h"
#include "tools/ctl/hot_key_names.h"

namespace tools {
namespace {

using cli::Quoted;

using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;

constexpr const wchar_t* kHidLinkKey = L"SOFTWARE\\Skyramp\\HidLink";
constexpr const wchar_t* kSensorLibKey = L"SOFTWARE\\Skyramp\\SensorLib";
constexpr const wchar_t* kVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// Toast mode is on when the system reports version 6.2.
constexpr const wchar_t* kToastVersion = L"6.2";
// Toast off writes this value; any version other than kToastVersion reads back as off.
constexpr const wchar_t* kOverlayVersion = L"6.1";

std::string Utf8(std::wstring_view text) {
  return platform::WideToUtf8(text);
}

// The level slot whose hot key a setting is; null for the other settings.
const skyramp::LevelSlot* HotKeySlot(const Setting& setting) {
  for (const skyramp::LevelSlot& slot : skyramp::kLevelSlots) {
    if (slot.hot_key_setting == setting.name) {
      return &slot;
    }
  }
  return nullptr;
}

// A missing key and a missing value both give nullopt, which callers read as not set.
std::optional<RegistryValue> ReadValue(const Setting& setting) {
  const auto key =
      RegistryKey::Open(RegistryRoot::LocalMachine, setting.key, platform::RegistryAccess::Read);
  if (!key) {
    return std::nullopt;
  }
  return key->Value(setting.value);
}

// The hot key code a level slot has now: its value, or the default.
std::uint32_t HotKeyCodeOf(const skyramp::LevelSlot& slot) {
  // The clash check uses this, so a slot whose value was never written still holds its default hot
  // key.
  const auto value = platform::ReadRegistryDword(RegistryRoot::LocalMachine, skyramp::kHotKeyKey,
                                                 slot.hot_key_value);
  return value.value_or(slot.default_hot_key);
}

// Why the registry could not be written: on Linux the hive file's folder, on Windows the
// rights on HKEY_LOCAL_MACHINE.
std::string NotWritable() {
#if defined(_WIN32)
  // On Windows only SKYRAMP_SYSTEM=prefix means the registry lives in a hive file; any other
  // value, or none, means the system registry.
  if (const char* system = std::getenv("SKYRAMP_SYSTEM");
      !system || std::string_view(system) != "prefix") {
    return "the registry cannot be written (HKEY_LOCAL_MACHINE needs an administrator)";
  }
#endif
  return "the registry cannot be written (" + platform::HiveFile().string() +
         ": is its folder writable?)";
}

// The refusal text names the tool and the setting, so it can be printed as is.
SettingChange Refuse(const Setting& setting, const std::string& why) {
  return {false, "skyramp-ctl: " + std::string(setting.name) + " not changed: " + why};
}

// shown is the text echoed back on success, e.g. "board = /work/a.board".
SettingChange Write(const Setting& setting, const RegistryValue& value, const std::string& shown) {
  auto key = RegistryKey::Open(RegistryRoot::LocalMachine, setting.key,
                               platform::RegistryAccess::Full, true);
  if (!key || !key->SetValue(setting.value, value)) {
    return Refuse(setting, NotWritable());
  }
  return {true, std::string(setting.name) + " = " + shown};
}

SettingChange SetHotKey(const Setting& setting, std::string_view text) {
  const HotKeyParse parsed = ParseHotKey(text);
  if (!parsed.code) {
    return Refuse(setting, parsed.problem);
  }
  // The setting's own slot is skipped, so giving a hot key the code it already has is not a clash.
  const skyramp::LevelSlot* own = HotKeySlot(setting);
  for (const skyramp::LevelSlot& other : skyramp::kLevelSlots) {
    // If level 2's slot still has its default and the new text parses to that same code, the
    // change is refused, naming level 2 and its setting.
    if (&other != own && HotKeyCodeOf(other) == *parsed.code) {
      return Refuse(setting, FormatHotKey(*parsed.code) + " selects level " +
                                 std::to_string(other.level) + " already (" +
                                 std::string(other.hot_key_setting) + ")");
    }
  }
  return Write(setting, RegistryValue::Dword(*parsed.code), FormatHotKey(*parsed.code));
}

SettingChange SetChoice(const Setting& setting, std::string_view text) {
  std::string known;
  for (const std::string_view choice : setting.choices) {
    // Matching ignores case, but the stored and shown spelling comes from the list: "PPD" is
    // written as "ppd".
    if (platform::EqualsIgnoreCase(choice, text)) {
      return Write(setting, RegistryValue::String(platform::Utf8ToWide(choice)),
                   std::string(choice));
    }
    // Built up as the loop runs; after a miss it holds every choice, separated by commas.
    known += (known.empty() ? "" : ", ") + std::string(choice);
  }
  return Refuse(setting, Quoted(text) + " is not one of " + known);
}

SettingChange SetToast(const Setting& setting, std::string_view text) {
#if defined(_WIN32)
  // On Windows outside a prefix, CurrentVersion is the system's own value, so it is not written.
  if (const char* system = std::getenv("SKYRAMP_SYSTEM");
      !system || std::string_view(system) != "prefix") {
    return Refuse(setting, "on Windows the system's own version decides toast mode");
  }
#endif
  // "on" writes 6.2 and "off" writes 6.1, in any letter case.
  const bool on = platform::EqualsIgnoreCase(text, std::string_view("on"));
  if (!on && !platform::EqualsIgnoreCase(text, std::string_view("off"))) {
    return Refuse(setting, Quoted(text) + " is not one of on, off");
  }
  return Write(setting, RegistryValue::String(on ? kToastVersion : kOverlayVersion),
               on ? "on" : "off");
}

// An absolute native path for a path given on the command line (relative to the current
// folder); nullopt when it is empty.
std::optional<std::filesystem::path> AbsolutePath(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::error_code error;
  // Relative text is joined to the current folder and then normalised, so "./boards/../a.board" in
  // /work becomes /work/a.board. A failure gives nullopt, which the callers refuse as not a file
  // or not a folder.
  std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(text), error);
  if (error) {
    return std::nullopt;
  }
  return path.lexically_normal();
}

SettingChange SetBoardFile(const Setting& setting, std::string_view text) {
  const auto path = AbsolutePath(text);
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) {
    return Refuse(setting, Quoted(text) + " is not a file");
  }
  // The size is checked before reading, so an oversized file is never loaded; an error while
  // getting the size also refuses.
  if (std::filesystem::file_size(*path, error) > vmacpi::kMaxBoardFileBytes || error) {
    return Refuse(setting, path->string() + " is larger than a board file may be (1 MiB)");
  }
  std::ifstream file(*path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  // The stream's state after the copy decides whether the read worked.
  if (!file) {
    return Refuse(setting, path->string() + " cannot be read");
  }
  // The contents are parsed only as a check; only the absolute path is stored.
  const vmacpi::BoardFileResult parsed = vmacpi::ParseBoardFile(bytes.str());
  if (!parsed.errors.empty()) {
    std::string why = path->string() + " is not a valid board file:";
    // At most five parse errors go into the refusal, each on its own indented line.
    for (std::size_t i = 0; i < parsed.errors.size() && i < 5; ++i) {
      why += "\n  " + parsed.errors[i];
    }
    return Refuse(setting, why);
  }
  return Write(setting, RegistryValue::String(platform::Utf8ToWide(path->string())),
               path->string());
}

SettingChange SetFolder(const Setting& setting, std::string_view text) {
  const auto path = AbsolutePath(text);
  std::error_code error;
  if (!path || !std::filesystem::is_directory(*path, error)) {
    return Refuse(setting, Quoted(text) + " is not a folder");
  }
  return Write(setting, RegistryValue::String(platform::Utf8ToWide(path->string())),
               path->string());
}

SettingChange SetText(const Setting& setting, std::string_view text) {
  // CurrentSettingText shows an empty text value as the default, so an empty value is refused here
  // and reset is suggested instead.
  if (text.empty()) {
    return Refuse(setting, "the value is empty (settings reset " + std::string(setting.name) +
                               " returns to the default)");
  }
  return Write(setting, RegistryValue::String(platform::Utf8ToWide(text)), std::string(text));
}

// Escapes '|' so the text can sit inside one Markdown table cell.
std::string Cell(std::string_view text) {
  std::string cell;
  for (const char c : text) {
    cell += c == '|' ? std::string("\\|") : std::string(1, c);
  }
  return cell;
}

// The texts of the hot key settings, one per level slot, made once: the settings point into
// them.
struct HotKeyTexts {
  std::string meaning;
  std::string default_text;
};

const std::array<HotKeyTexts, skyramp::kLevelSlots.size()>& HotKeySettingTexts() {
  // Built on the first call and kept for the life of the program, so the views the settings hold
  // stay valid.
  static const auto texts = [] {
    std::array<HotKeyTexts, skyramp::kLevelSlots.size()> made;
    for (std::size_t i = 0; i < made.size(); ++i) {
      const skyramp::LevelSlot& slot = skyramp::kLevelSlots[i];
      made[i].meaning = "the hot key that selects level " + std::to_string(slot.level);
      made[i].default_text = FormatHotKey(slot.default_hot_key);
    }
    return made;
  }();
  return texts;
}

// A hot key setting for each level slot, in the order of the levels.
std::vector<Setting> HotKeySettings() {
  std::vector<Setting> settings;
  for (std::size_t i = 0; i < skyramp::kLevelSlots.size(); ++i) {
    const skyramp::LevelSlot& slot = skyramp::kLevelSlots[i];
    const HotKeyTexts& texts = HotKeySettingTexts()[i];
    // The name, key and value come from the slot; the meaning and default text come from the
    // static texts; hot keys have no choices.
    settings.push_back({slot.hot_key_setting,
                        texts.meaning,
                        skyramp::kHotKeyKey,
                        slot.hot_key_value,
                        SettingKind::HotKey,
                        texts.default_text,
                        {}});
  }
  return settings;
}

}  // namespace

const std::vector<Setting>& AllSettings() {
  // Built once; pointers returned by FindSetting stay valid. Hot-key settings come first, so
  // listings begin with the levels.
  static const std::vector<Setting> settings = [] {
    std::vector<Setting> all = HotKeySettings();
    const std::vector<Setting> others = {
        {"toast",
         "show levels as desktop notifications instead of the overlay (on, off)",
         kVersionKey,
         L"CurrentVersion",
         SettingKind::Toast,
         "off",
         {}},
        {"backend",
         "where the levels come from: auto (ppd when the service runs, else sysfs; simulated "
         "with a board file), ppd (the desktop's power-profile service), sysfs (the kernel's "
         "platform profile), simulated (a simulated board)",
         vmacpi::kSettingsKey,
         L"Backend",
         SettingKind::Choice,
         "auto",
         {vmacpi::kBackendNames.begin(), vmacpi::kBackendNames.end()}},
        {"board",
         "the board file of the simulated board",
         vmacpi::kSettingsKey,
         L"Board",
         SettingKind::File,
         "(the embedded board)",
         {}},
        {"sysfs-root",
         "the sysfs backend's root folder",
         vmacpi::kSettingsKey,
         L"SysfsRoot",
         SettingKind::Folder,
         "/sys",
         {}},
        {"hid-transport",
         "how HidLink reaches the case controller: system (the USB HID devices), casesim (the "
         "simulated controller)",
         kHidLinkKey,
         L"Transport",
         SettingKind::Choice,
         "system",
         {"system", "casesim"}},
        {"casesim-socket",
         "where the simulated case controller serves",
         kHidLinkKey,
         L"Socket",
         SettingKind::Text,
         "(casesim.sock in the runtime folder)",
         {}},
        {"sensor-root",
         "the folder of the temperature sensors (hwmon)",
         kSensorLibKey,
         L"SysfsRoot",
         SettingKind::Folder,
         "/sys",
         {}},
        {"sensor-library",
         "the hardware monitor library",
         skyramp::kSensorKey,
         skyramp::kSensorPathValue,
         SettingKind::Text,
         "(aaSensorLib.dll beside the program)",
         {}},
    };
    all.insert(all.end(), others.begin(), others.end());
    return all;
  }();
  return settings;
}

// The name must match exactly, with case; the result is null when no setting has the name.
const Setting* FindSetting(std::string_view name) {
  for (const Setting& setting : AllSettings()) {
    if (setting.name == name) {
      return &setting;
    }
  }
  return nullptr;
}

std::string CurrentSettingText(const Setting& setting) {
  // A missing key or value shows the default text, not an empty string.
  const std::optional<RegistryValue> value = ReadValue(setting);
  if (!value) {
    return std::string(setting.default_text);
  }
  switch (setting.kind) {
    case SettingKind::HotKey:
      // A hot-key value of another type is shown as a warning rather than as the default.
      if (value->type != RegistryType::Dword) {
        return "(not a REG_DWORD: the program reports an error at each hot key)";
      }
      return FormatHotKey(value->dword);
    case SettingKind::Toast:
      if (value->type != RegistryType::String) {
        // Toast reads as off whenever the value is not text or is not exactly 6.2.
        return "off";
      }
      return value->text == kToastVersion ? "on" : "off";
    default:
      if (value->type != RegistryType::String) {
        return "(not a text value)";
      }
      // An empty text value counts as unset and shows the default.
      if (value->text.empty()) {
        return std::string(setting.default_text);
      }
      return Utf8(value->text);
  }
}

std::string SettingLocation(const Setting& setting) {
  // The key path is normalised before it is joined to the root, and the value name follows it in
  // quotes.
  return Utf8(platform::RegistryKeyPath(RegistryRoot::LocalMachine,
                                        platform::RegistryHive::NormalizePath(setting.key))) +
         " \"" + Utf8(setting.value) + "\"";
}

SettingChange SetSetting(const Setting& setting, std::string_view text) {
  switch (setting.kind) {
    case SettingKind::HotKey:
      return SetHotKey(setting, text);
    case SettingKind::Choice:
      return SetChoice(setting, text);
    case SettingKind::Toast:
      return SetToast(setting, text);
    case SettingKind::File:
      return SetBoardFile(setting, text);
    case SettingKind::Folder:
      return SetFolder(setting, text);
    case SettingKind::Text:
      return SetText(setting, text);
  }
  // Reached only when kind holds a value outside the enum's named cases.
  return Refuse(setting, "unknown kind of setting");
}

SettingChange ResetSetting(const Setting& setting) {
  auto key =
      RegistryKey::Open(RegistryRoot::LocalMachine, setting.key, platform::RegistryAccess::Full);
  // Refuses when the value exists but cannot be deleted, or when the key cannot be opened for full
  // access while the value can still be read. Resetting a value that was never set succeeds.
  if ((key && key->HasValue(setting.value) && !key->DeleteValue(setting.value)) ||
      (!key && ReadValue(setting))) {
    return Refuse(setting, NotWritable());
  }
  return {true,
          std::string(setting.name) + " = " + std::string(setting.default_text) + " (the default)"};
}

std::string SettingsMarkdownTable() {
  std::string table =
      "| setting | meaning | default | registry value (`HKEY_LOCAL_MACHINE`) |\n"
      "|---|---|---|---|\n";
  // One row per setting, in AllSettings order. The meaning and default go through Cell, while the
  // name and the registry location sit unescaped in backticks.
  for (const Setting& setting : AllSettings()) {
    table += "| `" + std::string(setting.name) + "` | " + Cell(setting.meaning) + " | " +
             Cell(setting.default_text) + " | `" +
             Utf8(platform::RegistryHive::NormalizePath(setting.key)) + "` `" +
             Utf8(setting.value) + "` |\n";
  }
  return table;
}

}  // namespace tools
