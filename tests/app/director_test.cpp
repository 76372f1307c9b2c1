// The hot key director: the keyboard hook it installs, hot key codes from the defaults and the
// registry (read afresh at every key), and the companion notification.
#include "app/Director.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/testing/read_only_registry.h"
#include "tests/app/app_test_support.h"

namespace skyramp {
namespace {

using namespace platform;
using testing::AppFixture;
using testing::CompanionWindow;
using testing::EventLog;
using testing::SetRegistryValue;
using Events = std::vector<std::string>;

// A form on the service path with the companion window beside it.
struct HotKeyFixture : AppFixture {
  // Clears the event log after the form is made, so that a later Press returns only what its own
  // key caused and nothing from start-up.
  HotKeyFixture() {
    AddHidLink(false);
    form = &CreateForm();
    EventLog::Clear();
  }
  Events Press(std::uint32_t code) {
    // The code rides in the LPARAM of a UM_HOTKEY message tagged with MESSAGE_TAG; Pump delivers
    // it, and Take empties the log for the next press.
    Send(*form, UM_HOTKEY, MESSAGE_TAG, static_cast<LPARAM>(code));
    Pump();
    return EventLog::Take();
  }
  // A key that maps to a level yields a read of the board, a write of that level, then the
  // companion notification, in that order.
  static Events Applied(std::uint32_t level) {
    return {"get", "set " + std::to_string(level), "companion 99 99"};
  }

  TMainForm* form = nullptr;
  CompanionWindow companion;
};

// Value names 1, 2 and 3 stand for levels 0, 1 and 2; a registry value replaces that level's
// default. When codes repeat, the lowest level wins: with 2 set to 0x05000041, that code gives
// level 0 and 0x05000042 gives nothing.
TEST(HotKeys, CodesComeFromTheDefaultsAndTheRegistryValues) {
  const struct {
    const char* registry;
    std::vector<std::pair<const wchar_t*, DWORD>> values;
    std::uint32_t code;
    std::optional<std::uint32_t> level;
  } cases[] = {
      {"no key", {}, 0x05000041, 0},
      {"no key", {}, 0x05000042, 1},
      {"no key", {}, 0x05000043, 2},
      {"no key", {}, 0x05000044, std::nullopt},
      {"no key", {}, 0x01000041, std::nullopt},
      {"2 = the default of 1", {{L"2", 0x05000041}}, 0x05000041, 0},
      {"2 = the default of 1", {{L"2", 0x05000041}}, 0x05000042, std::nullopt},
      {"1 = the default of 3", {{L"1", 0x05000043}}, 0x05000043, 0},
      {"all three equal", {{L"1", 0x70}, {L"2", 0x70}, {L"3", 0x70}}, 0x70, 0},
      {"3 = F1", {{L"3", 0x00000070}}, 0x00000070, 2},
      {"3 = F1", {{L"3", 0x00000070}}, 0x05000043, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case builds its own fixture before writing its registry values.
    HotKeyFixture keys;
    for (const auto& [name, value] : c.values) {
      SetRegistryValue(name, RegistryValue::Dword(value));
    }
    EXPECT_EQ(keys.Press(c.code), c.level ? HotKeyFixture::Applied(*c.level) : Events{})
        << c.registry << ", code " << std::hex << c.code;
    // DWORD values, matching or not, never raise an error box.
    EXPECT_TRUE(keys.boxes.shown().empty());
  }
}

TEST(HotKeys, AChangedValueCountsAtTheNextKey) {
  HotKeyFixture keys;
  SetRegistryValue(L"1", RegistryValue::Dword(0x02000031));
  EXPECT_EQ(keys.Press(0x02000031), HotKeyFixture::Applied(0));
  // The old code 0x02000031 stops working at once, because the value is read again at every key.
  SetRegistryValue(L"1", RegistryValue::Dword(0x02000032));
  EXPECT_EQ(keys.Press(0x02000031), Events{});
  EXPECT_EQ(keys.Press(0x02000032), HotKeyFixture::Applied(0));
}

TEST(HotKeys, AValueOfAnotherTypeEndsInTheErrorBoxAndChangesNothing) {
  HotKeyFixture keys;
  SetRegistryValue(L"2", RegistryValue::String(L"0x05000042"));
  // Even the default code of level 0 does nothing: a value of the wrong type stops the whole
  // lookup, and each press shows its own box.
  for (const std::uint32_t code : {0x05000041u, 0x05000042u}) {
    EXPECT_EQ(keys.Press(code), Events{});
  }
  ASSERT_EQ(keys.boxes.shown().size(), 2u);
  EXPECT_EQ(keys.boxes.shown()[0].text, L"Invalid data type for '2'");
  EXPECT_EQ(keys.boxes.shown()[0].caption, keys.application.Title);
  EXPECT_EQ(keys.boxes.shown()[0].type, MB_OK | MB_ICONERROR);
  // No level reached the board.
  EXPECT_EQ(testing::FakeAcpi::Value(), 0u);
}

TEST(HotKeys, AKeyThatCannotBeOpenedWithFullAccessLeavesTheDefaults) {
  HotKeyFixture keys;
  SetRegistryValue(L"1", RegistryValue::Dword(0x11));
  // While the key cannot be opened with full access, the value 0x11 is ignored and only the
  // defaults count.
  platform::testing::ReadOnlyRegistry read_only;
  EXPECT_EQ(keys.Press(0x11), Events{});
  EXPECT_EQ(keys.Press(0x05000041), HotKeyFixture::Applied(0));
}

TEST(HotKeys, TheCompanionIsToldEvenWhenTheLevelIsNotAPosition) {
  HotKeyFixture keys;
  testing::FakeAcpi::SetGroup({testing::FakeAcpi::StringItem(testing::kLevelItemId, {"a", "b"})});
  // The form read the group at start-up: make one with two positions.
  keys.application.DestroyComponents();
  keys.form = &keys.CreateForm();
  EventLog::Clear();
  // 0x05000043 is the default of level 2, which the two-position group lacks: nothing is written,
  // but the companion is still told.
  EXPECT_EQ(keys.Press(0x05000043), Events{"companion 99 99"});
}

// KeyTap32.dll's exports.
std::atomic<int> hooks{0};
std::atomic<int> unhooks{0};
std::int32_t FakeHook() {
  ++hooks;
  return 1;
}
std::int32_t FakeUnhook() {
  ++unhooks;
  return 1;
}

TEST(Director, InstallsTheKeyboardHookFromTheProgramsFolderAndRemovesIt) {
  AppFixture app;
  platform::testing::FixedExecutablePath program{L"Z:\\opt\\skyramp\\skyramp"};
  app.modules.Add(L"Z:\\opt\\skyramp\\KeyTap32.dll",
                  {{"Hook", reinterpret_cast<void*>(&FakeHook)},
                   {"Unhook", reinterpret_cast<void*>(&FakeUnhook)}});
  // The counters are globals shared by every test in the program, so they start again from zero.
  hooks = 0;
  unhooks = 0;
  {
    Director director;
    EXPECT_EQ(app.modules.requests(), std::vector<std::wstring>{L"Z:\\opt\\skyramp\\KeyTap32.dll"});
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(unhooks, 0);
  }
  EXPECT_EQ(unhooks, 1);
  // The module was opened once and is still open after the director is destroyed.
  EXPECT_EQ(app.modules.open_count(L"Z:\\opt\\skyramp\\KeyTap32.dll"), 1);  // never freed
}

TEST(Director, WithoutTheHookLibraryOrItsExportsNothingIsInstalled) {
  AppFixture app;
  platform::testing::FixedExecutablePath program{L"Z:\\opt\\skyramp\\skyramp"};
  app.modules.Add(L"Z:\\opt\\skyramp\\KeyTap32.dll",
                  {{"Unhook", reinterpret_cast<void*>(&FakeUnhook)}});
  hooks = 0;
  unhooks = 0;
  { Director director; }
  EXPECT_EQ(hooks, 0);
  // Unhook still runs at destruction even though Hook was never found.
  EXPECT_EQ(unhooks, 1);

  AppFixture elsewhere;
  platform::testing::FixedExecutablePath elsewhere_program{L"Z:\\opt\\skyramp\\skyramp"};
  // Only the program's own folder is searched, so a copy somewhere else installs nothing.
  elsewhere.modules.Add(L"Z:\\usr\\lib\\KeyTap32.dll",
                        {{"Hook", reinterpret_cast<void*>(&FakeHook)}});
  { Director director; }  // the program's folder has none
  EXPECT_EQ(hooks, 0);
}

TEST(Director, NotifiesTheCompanionWindowOnlyWhenItExists) {
  AppFixture app;
  Director::Instance().NotifyCompanion();
  EXPECT_TRUE(EventLog::Take().empty());
  CompanionWindow companion;
  Director::Instance().NotifyCompanion();
  EXPECT_EQ(EventLog::Take(), Events{"companion 99 99"});
  // This service event gives false and sends the companion nothing.
  EXPECT_FALSE(Director::Instance().OnServiceEvent(0xA0060001));
  EXPECT_TRUE(EventLog::Take().empty());
}

}  // namespace
}  // namespace skyramp
