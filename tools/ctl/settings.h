#pragma once
// Skyramp's settings without hand-editing the registry: every value the program, its stand-ins
// and HidLink read from HKEY_LOCAL_MACHINE, with a name, a meaning, a default and a written
// form people use ("Ctrl+Alt+1", "sysfs", "on"). Reading and writing go through the same
// registry hive the programs read (on Linux <prefix>/system.reg), so a change counts the next
// time a program opens the key (hot keys: at the next key press).
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class SettingKind { HotKey, Choice, File, Folder, Text, Toast };

struct Setting {
  std::string_view name;
  std::string_view meaning;
  const wchar_t* key;    // under HKEY_LOCAL_MACHINE
  const wchar_t* value;  // the value's name
  SettingKind kind;
  std::string_view default_text;  // the written form of the default (in parentheses: a remark)
  std::vector<std::string_view> choices;  // Choice: the values taken, the first the default
};

// Every setting, in the order they are listed.
const std::vector<Setting>& AllSettings();
const Setting* FindSetting(std::string_view name);

// The current value in its written form; the default's text when the value is absent, and
// "0x..."/the raw text for a value that is not one of the setting's forms.
std::string CurrentSettingText(const Setting& setting);

// The registry location, "HKEY_LOCAL_MACHINE\...\key" and the value name in quotes.
std::string SettingLocation(const Setting& setting);

struct SettingChange {
  bool done = false;
  std::string message;  // what was written, or why nothing was
};

// Validates text for the setting and writes it; nothing changes when it is refused.
SettingChange SetSetting(const Setting& setting, std::string_view text);
// Removes the value, so that the default applies.
SettingChange ResetSetting(const Setting& setting);

// The settings as a Markdown table (name, meaning, default, registry value), the one the
// README shows; a test checks that the README has exactly this table.
std::string SettingsMarkdownTable();

}  // namespace tools
