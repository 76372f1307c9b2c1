// The hot key codes of key combinations, and the keyboard state that decides which modifiers
// belong to a key press.
#include "suite/keytap/linux/key_codes.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace keytap {
namespace {

TEST(KeyCodes, EncodeModifiersAboveTheVirtualKey) {
  const struct {
    std::uint32_t modifiers;
    KeySymbol key;
    std::optional<std::uint32_t> code;
  } cases[] = {
      {kAlt | kShift, XK_a, 0x05000041},  // the defaults: Alt+Shift+A, B, C
      {kAlt | kShift, XK_B, 0x05000042},
      {kAlt | kShift, XK_c, 0x05000043},
      {kCtrl, XK_5, 0x02000035},
      {kSuper, XK_z, 0x0800005A},
      {kCtrl | kAlt | kShift | kSuper, XK_Delete, 0x0F00002E},
      {kAlt, XK_KP_3, 0x04000063},
      {kCtrl, XK_minus, 0x020000BD},
      {0, XK_F1, 0x00000070},  // function keys count alone
      {kShift, XK_F24, 0x01000087},
      {0, XK_a, std::nullopt},  // typing
      {kShift, XK_a, std::nullopt},
      {kShift, XK_space, std::nullopt},
      {kCtrl, XK_dead_acute, std::nullopt},  // no virtual-key code
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HotKeyCode(c.modifiers, c.key), c.code) << std::hex << c.key;
  }
}

TEST(KeyCodes, ModifiersAreThoseHeldWhenTheKeyWentDown) {
  KeyboardState keyboard;
  const unsigned alt = 64, shift = 50, right_shift = 62, b = 56, c = 54, f5 = 71;
  EXPECT_EQ(keyboard.Press(alt, XK_Alt_L), std::nullopt);
  EXPECT_EQ(keyboard.Press(shift, XK_Shift_L), std::nullopt);
  EXPECT_EQ(keyboard.Modifiers(), kAlt | kShift);
  EXPECT_EQ(keyboard.Press(b, XK_b), 0x05000042u);
  EXPECT_EQ(keyboard.Press(b, XK_b), std::nullopt);  // an automatic repeat
  keyboard.Release(b);
  EXPECT_EQ(keyboard.Press(b, XK_b), 0x05000042u);
  keyboard.Release(b);
  // Both Shift keys down, one released: Shift is still held.
  EXPECT_EQ(keyboard.Press(right_shift, XK_Shift_R), std::nullopt);
  keyboard.Release(shift);
  EXPECT_EQ(keyboard.Press(c, XK_c), 0x05000043u);
  keyboard.Release(c);
  keyboard.Release(alt);
  EXPECT_EQ(keyboard.Press(c, XK_c), std::nullopt);  // Shift+C is typing
  keyboard.Release(c);
  keyboard.Release(right_shift);
  keyboard.Release(right_shift);  // a release without its press changes nothing
  EXPECT_EQ(keyboard.Modifiers(), 0u);
  EXPECT_EQ(keyboard.Press(f5, XK_F5), 0x74u);
}

}  // namespace
}  // namespace keytap
