#pragma once
// The level slots: the levels Skyramp has a picture and a hot key for, each with everything
// that belongs to it. The program (its pictures, the director's hot keys, the case client's
// sleep lights), skyramp-ctl's hot key settings, the toast stand-in's images, the picture
// drawing tool and the tests all read this one table, so a slot is changed here alone.
//
// Header-only, of the standard library alone, beneath every layer: so that every layer that
// needs the slots, from the suite's stand-ins up to the tools, may include it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skyramp {

struct LevelSlot {
  // The level, as the level item, the tools and the toasts count it; also the index of the
  // slot, since the program keeps its pictures by level.
  std::uint32_t level;
  // The level's picture, in the Resource folder beside the program (ASCII).
  std::string_view picture_file;
  // The hot key that selects the level unless the registry names another, in the keyboard
  // hook's encoding (modifiers in bits 24-31, the virtual-key code in bits 0-7).
  std::uint32_t default_hot_key;
  // The REG_DWORD value under the hot key key (Director.h's kHotKeyKey, HKEY_LOCAL_MACHINE)
  // that replaces the default.
  const wchar_t* hot_key_value;
  // skyramp-ctl's name of that setting.
  std::string_view hot_key_setting;
};

inline constexpr std::array<LevelSlot, 3> kLevelSlots{{
    {0, "pic01.png", 0x05000041, L"1", "hotkey.level0"},  // Alt+Shift+A
    {1, "pic02.png", 0x05000042, L"2", "hotkey.level1"},  // Alt+Shift+B
    {2, "pic03.png", 0x05000043, L"3", "hotkey.level2"},  // Alt+Shift+C
}};

// The slot of a level; null for a level that has none.
constexpr const LevelSlot* FindLevelSlot(std::int64_t level) {
  for (const LevelSlot& slot : kLevelSlots) {
    if (static_cast<std::int64_t>(slot.level) == level) {
      return &slot;
    }
  }
  return nullptr;
}

// A raised level: the level of a slot above the lowest, one at which the case stands open.
constexpr bool IsRaisedLevel(std::int64_t level) {
  return level > static_cast<std::int64_t>(kLevelSlots.front().level) &&
         FindLevelSlot(level) != nullptr;
}

// The picture's file name as wide text, for the program's wide paths.
inline std::wstring WidePictureFile(const LevelSlot& slot) {
  return std::wstring(slot.picture_file.begin(), slot.picture_file.end());
}

namespace level_slots_detail {

constexpr bool LevelsCountFromZero() {
  for (std::size_t i = 0; i < kLevelSlots.size(); ++i) {
    if (kLevelSlots[i].level != i) {
      return false;
    }
  }
  return true;
}

constexpr bool PictureFilesAreAscii() {
  for (const LevelSlot& slot : kLevelSlots) {
    for (const char c : slot.picture_file) {
      if (c <= 0x20 || c > 0x7E) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace level_slots_detail

static_assert(level_slots_detail::LevelsCountFromZero(),
              "slot i holds level i: the program finds a level's picture by its number");
static_assert(level_slots_detail::PictureFilesAreAscii(),
              "picture file names are printable ASCII, widened character by character");

}  // namespace skyramp
