// Hot keys as people write them and as the keyboard hook reports them.
#include "tools/ctl/hot_key_names.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

// Checks that ParseHotKey and FormatHotKey agree with the hook's 32-bit codes. Each written
// combination must parse to its code, that code must format to one canonical spelling, and the
// spelling must parse back to the same code. Codes with no written form format as hex, and text
// the hook never reports is refused with a non-empty problem. In the cases the low byte is the key
// and the top byte holds the modifiers: Shift 0x01, Ctrl 0x02, Alt 0x04 and Super 0x08, so 0x0F is
// all four.
TEST(HotKeyNames, WrittenCombinationsBecomeTheHooksCodesAndBack) {
  const struct {
    const char* written;
    std::uint32_t code;
    const char* canonical;
  } cases[] = {
      {"Alt+Shift+A", 0x05000041, "Alt+Shift+A"},
      {"shift+alt+a", 0x05000041, "Alt+Shift+A"},
      {"Ctrl+Alt+1", 0x06000031, "Ctrl+Alt+1"},
      {"Control + Alt + 1", 0x06000031, "Ctrl+Alt+1"},
      {"Win+Space", 0x08000020, "Super+Space"},
      {"Meta+F4", 0x04000073, "Alt+F4"},
      {"F1", 0x00000070, "F1"},
      {"Shift+F24", 0x01000087, "Shift+F24"},
      {"Ctrl+Num7", 0x02000067, "Ctrl+Num7"},
      {"Ctrl+NumAdd", 0x0200006B, "Ctrl+NumAdd"},
      {"Ctrl+Plus", 0x020000BB, "Ctrl+="},
      {"Ctrl+Alt+Shift+Super+Delete", 0x0F00002E, "Ctrl+Alt+Shift+Super+Delete"},
      {"Alt+PgUp", 0x04000021, "Alt+PageUp"},
      {"Ctrl+/", 0x020000BF, "Ctrl+/"},
  };
  // Order, case and spaces in the written form do not matter: "shift+alt+a" and "Control + Alt +
  // 1" reach the same codes. Aliases such as Win, Meta, PgUp and Plus format under another name.
  for (const auto& c : cases) {
    const HotKeyParse parsed = ParseHotKey(c.written);
    ASSERT_TRUE(parsed.code) << c.written << ": " << parsed.problem;
    EXPECT_EQ(*parsed.code, c.code) << c.written;
    EXPECT_EQ(FormatHotKey(c.code), c.canonical);
    // Parsing the canonical text back closes the loop, so for these codes FormatHotKey never
    // produces a spelling that ParseHotKey rejects.
    EXPECT_EQ(ParseHotKey(c.canonical).code, c.code) << c.canonical;
  }
}

TEST(HotKeyNames, CodesWithoutAWrittenFormAreShownInHex) {
  EXPECT_EQ(FormatHotKey(0x050000FF), "0x050000FF");  // no key of that code
  EXPECT_EQ(FormatHotKey(0x05010041), "0x05010041");  // bits 8-23 set
  EXPECT_EQ(FormatHotKey(0x10000041), "0x10000041");  // a modifier bit the hook never sets
}

TEST(HotKeyNames, WhatTheHookNeverReportsIsRefused) {
  // Refused inputs: a key alone or with only Shift, a lone modifier, empty parts, two keys, a
  // repeated modifier, and F or numpad numbers out of range.
  for (const char* text : {"", "A", "Shift+A", "Ctrl", "Ctrl+", "+A", "Ctrl+Alt+Foo", "Ctrl+A+B",
                           "Alt+Alt+A", "F0", "F25", "Ctrl+Num10"}) {
    const HotKeyParse parsed = ParseHotKey(text);
    EXPECT_FALSE(parsed.code) << text;
    EXPECT_FALSE(parsed.problem.empty()) << text;
  }
}

}  // namespace
}  // namespace tools
