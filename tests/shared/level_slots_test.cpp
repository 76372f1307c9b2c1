// The level slots: the table holds the levels' described pictures, default hot keys, registry
// values and setting names (written out here, so that a wrong table is caught), a level finds
// its slot, the raised levels are the slots above the lowest, and every picture the table
// names lies in Resource/, from where the build copies it and the package installs it.
#include "shared/level_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>

namespace skyramp {
namespace {

TEST(LevelSlots, HoldTheDescribedLevels) {
  const struct {
    std::uint32_t level;
    const char* picture_file;
    std::uint32_t default_hot_key;
    const wchar_t* hot_key_value;
    const char* hot_key_setting;
  } expected[] = {
      {0, "pic01.png", 0x05000041, L"1", "hotkey.level0"},  // Alt+Shift+A
      {1, "pic02.png", 0x05000042, L"2", "hotkey.level1"},  // Alt+Shift+B
      {2, "pic03.png", 0x05000043, L"3", "hotkey.level2"},  // Alt+Shift+C
  };
  ASSERT_EQ(kLevelSlots.size(), std::size(expected));
  for (std::size_t i = 0; i < kLevelSlots.size(); ++i) {
    const LevelSlot& slot = kLevelSlots[i];
    EXPECT_EQ(slot.level, expected[i].level) << i;
    EXPECT_EQ(slot.picture_file, expected[i].picture_file) << i;
    EXPECT_EQ(WidePictureFile(slot), L"pic0" + std::to_wstring(i + 1) + L".png") << i;
    EXPECT_EQ(slot.default_hot_key, expected[i].default_hot_key) << i;
    EXPECT_EQ(std::wstring(slot.hot_key_value), expected[i].hot_key_value) << i;
    EXPECT_EQ(slot.hot_key_setting, expected[i].hot_key_setting) << i;
  }
}

TEST(LevelSlots, ALevelFindsItsSlotAndTheRaisedLevelsAreTheSlotsAboveTheLowest) {
  const struct {
    std::int64_t level;
    const LevelSlot* slot;
    bool raised;
  } cases[] = {
      {std::numeric_limits<std::int64_t>::min(), nullptr, false},
      {-1, nullptr, false},  // the case client's level before the first one is set
      {0, &kLevelSlots[0], false},
      {1, &kLevelSlots[1], true},
      {2, &kLevelSlots[2], true},
      {3, nullptr, false},
      {std::numeric_limits<std::int64_t>::max(), nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindLevelSlot(c.level), c.slot) << c.level;
    EXPECT_EQ(IsRaisedLevel(c.level), c.raised) << c.level;
  }
}

TEST(LevelSlots, EveryPictureLiesInTheResourceFolder) {
  const std::filesystem::path folder = std::filesystem::path(SKYRAMP_SOURCE_DIR) / "Resource";
  for (const LevelSlot& slot : kLevelSlots) {
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / slot.picture_file, error))
        << (folder / slot.picture_file).string();
  }
}

}  // namespace
}  // namespace skyramp
