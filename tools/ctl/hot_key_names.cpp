/*
 * Turns written hot keys into the hook's 32-bit code and back. ParseHotKey splits the text at '+'
 * and matches each part first against the modifier names, then against key names made by rule
 * (letters, digits, F-keys, Num digits) or looked up in kKeys. It packs the modifier bits above
 * the key code. FormatHotKey reverses this through KeyName and the first name of each modifier.
 * All name matching goes through SameText, so case never matters.
 */
#include "tools/ctl/hot_key_names.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shared/cli/quoted.h"

namespace tools {
namespace {

using cli::Quoted;

// Bit values inside the modifier byte; a built code shifts them left by 24, so Ctrl becomes
// 0x02000000.
constexpr std::uint32_t kShift = 1, kCtrl = 2, kAlt = 4, kSuper = 8;

struct Name {
  std::string_view text;
  std::uint32_t value;
};

// In the order they are written; the first name of a value is the one written.
constexpr Name kModifiers[] = {{"Ctrl", kCtrl},   {"Alt", kAlt},      {"Shift", kShift},
                               {"Super", kSuper}, {"Control", kCtrl}, {"Win", kSuper},
                               {"Meta", kAlt}};

// Keys with a name of their own (letters, digits, F1-F24 and the keypad digits are made by
// rule). The codes are those the keyboard hook reports on a US keyboard.
constexpr Name kKeys[] = {
    {"Backspace", 0x08},   {"Tab", 0x09},
    {"Enter", 0x0D},       {"Pause", 0x13},
    {"CapsLock", 0x14},    {"Esc", 0x1B},
    {"Space", 0x20},       {"PageUp", 0x21},
    {"PageDown", 0x22},    {"End", 0x23},
    {"Home", 0x24},        {"Left", 0x25},
    {"Up", 0x26},          {"Right", 0x27},
    {"Down", 0x28},        {"Print", 0x2C},
    {"Insert", 0x2D},      {"Delete", 0x2E},
    {"Menu", 0x5D},        {"NumMultiply", 0x6A},
    {"NumAdd", 0x6B},      {"NumSeparator", 0x6C},
    {"NumSubtract", 0x6D}, {"NumDecimal", 0x6E},
    {"NumDivide", 0x6F},   {"NumLock", 0x90},
    {"ScrollLock", 0x91},  {";", 0xBA},
    {"=", 0xBB},           {",", 0xBC},
    {"-", 0xBD},           {".", 0xBE},
    {"/", 0xBF},           {"`", 0xC0},
    {"[", 0xDB},           {"\\", 0xDC},
    {"]", 0xDD},           {"'", 0xDE},
    {"Escape", 0x1B},      {"Return", 0x0D},
    {"Del", 0x2E},         {"Ins", 0x2D},
    {"PgUp", 0x21},        {"PgDn", 0x22},
    {"Plus", 0xBB},        {"Minus", 0xBD},
    {"Comma", 0xBC},       {"Period", 0xBE},
};

// ASCII case-insensitive equality; the cast to unsigned char keeps tolower defined for bytes above
// 127.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// F1 is 0x70 and F24 is 0x87; ParseHotKey lets only these keys stand without Ctrl, Alt or Super.
bool IsFunctionKey(std::uint32_t key) {
  return key >= 0x70 && key <= 0x87;
}

// The rules are tried before the table: "a" gives 0x41, "F9" gives 0x70 + 8 = 0x78, "num5" gives
// 0x65. "F0", "F25" and "Fx" fail the rule and fall through to the table, which has no such names,
// so they are refused. A lone "F" is taken as a letter first.
std::optional<std::uint32_t> KeyCode(std::string_view name) {
  if (name.size() == 1) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      return static_cast<std::uint32_t>(c);
    }
  }
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
    unsigned number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') {
        // A non-digit resets the number to zero, and zero fails the 1-24 range test below.
        number = 0;
        break;
      }
      number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    if (number >= 1 && number <= 24) {
      return 0x70 + number - 1;
    }
  }
  if (name.size() == 4 && SameText(name.substr(0, 3), "Num") && name[3] >= '0' && name[3] <= '9') {
    return 0x60u + static_cast<std::uint32_t>(name[3] - '0');
  }
  for (const Name& key : kKeys) {
    if (SameText(key.text, name)) {
      return key.value;
    }
  }
  return std::nullopt;
}

// The inverse of KeyCode for one byte. For table keys the first entry with the value wins, so the
// aliases listed after the main names (Escape, Del, PgUp, Plus, ...) are never written back: 0x1B
// gives "Esc".
std::optional<std::string> KeyName(std::uint32_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    return std::string(1, static_cast<char>(key));
  }
  if (IsFunctionKey(key)) {
    std::string name = "F";
    name += std::to_string(key - 0x70 + 1);
    return name;
  }
  if (key >= 0x60 && key <= 0x69) {
    return "Num" + std::to_string(key - 0x60);
  }
  for (const Name& name : kKeys) {
    if (name.value == key) {
      return std::string(name.text);
    }
  }
  return std::nullopt;
}

// The parts between '+' signs, without the spaces around them. Empty parts are kept (and
// refused): the + key is written "Plus".
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the end so the last part is flushed. "Ctrl + Alt+1" gives "Ctrl",
  // "Alt", "1"; "Ctrl++" gives "Ctrl", "", ""; empty text gives one empty part.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '+') {
      std::string_view part = text.substr(start, i - start);
      while (!part.empty() && part.front() == ' ') {
        part.remove_prefix(1);
      }
      while (!part.empty() && part.back() == ' ') {
        part.remove_suffix(1);
      }
      parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

HotKeyParse ParseHotKey(std::string_view text) {
  std::uint32_t modifiers = 0;
  std::optional<std::uint32_t> key;
  for (const std::string_view part : Split(text)) {
    if (part.empty()) {
      return {std::nullopt, Quoted(text) +
                                " has an empty part between '+' signs (write Plus for the "
                                "+ key)"};
    }
    std::uint32_t modifier = 0;
    // Aliases share bits, so in "Ctrl+Control+A" both parts map to 2 and the second is refused as
    // written twice.
    for (const Name& name : kModifiers) {
      if (SameText(name.text, part)) {
        modifier = name.value;
      }
    }
    if (modifier != 0) {
      if (modifiers & modifier) {
        return {std::nullopt, Quoted(part) + " is written twice"};
      }
      modifiers |= modifier;
      continue;
    }
    // A part that is not a modifier must be the key.
    const std::optional<std::uint32_t> code = KeyCode(part);
    if (!code) {
      return {std::nullopt, Quoted(part) +
                                " is not a key name (letters, digits, F1-F24, Num0-Num9, "
                                "Space, Enter, Home, Left, ...)"};
    }
    if (key) {
      return {std::nullopt, Quoted(text) + " names two keys; a hot key has one"};
    }
    key = code;
  }
  if (!key) {
    return {std::nullopt, Quoted(text) + " names no key, only modifiers"};
  }
  // Shift alone does not make a hot key: "Shift+A" is refused, while "Shift+F9" and "F9" pass.
  if (!IsFunctionKey(*key) && (modifiers & (kCtrl | kAlt | kSuper)) == 0) {
    return {std::nullopt, Quoted(text) +
                              " is typing, not a hot key: hold Ctrl, Alt or Super with it "
                              "(F1-F24 may stand alone)"};
  }
  // For "Ctrl+Alt+1" the modifiers are 2|4 = 6 and the key is 0x31, which gives the code
  // 0x06000031.
  return {modifiers << 24 | *key, {}};
}

std::string FormatHotKey(std::uint32_t code) {
  const std::optional<std::string> key = KeyName(code & 0xFF);
  // Only the low nibble of the top byte has modifier names. Any higher bit, any bit in 8-23, or an
  // unnamed key could not be written back as text, so the code is shown in hex.
  if ((code & 0x00FFFF00u) != 0 || (code >> 24) > 0xF || !key) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return hex;
  }
  std::string text;
  for (const Name& name : kModifiers) {
    // Only the first name of each modifier is written.
    if (&name - kModifiers < 4 && ((code >> 24) & name.value)) {
      text += std::string(name.text) + "+";
    }
  }
  return text + *key;
}

}  // namespace tools
