#pragma once
// The hot key code of a key combination, as the keyboard hook reports it to Skyramp:
//   bits 24-31  the modifiers held: 1 Shift, 2 Ctrl, 4 Alt, 8 Super
//   bits 0-7    the Windows virtual-key code of the key pressed
// so Alt+Shift+A is 0x05000041. Keys are named by their X keysym at the key's first level
// (the letter key A is XK_a whatever the Shift state).
#include <cstdint>
#include <map>
#include <optional>

namespace keytap {

using KeySymbol = unsigned long;  // an X KeySym

inline constexpr std::uint32_t kShift = 1;
inline constexpr std::uint32_t kCtrl = 2;
inline constexpr std::uint32_t kAlt = 4;
inline constexpr std::uint32_t kSuper = 8;

// The modifier bit of a modifier key (Shift_L, Control_R, Alt_L, Meta_L, Super_R, ...); 0 for
// any other key.
std::uint32_t ModifierOf(KeySymbol key);

// The virtual-key code of a key that is not a modifier; nullopt for keys without one.
std::optional<std::uint8_t> VirtualKeyOf(KeySymbol key);

// The code to report for a key pressed while the modifiers are held, or nullopt when the key
// press is not a combination: only keys held with Ctrl, Alt or Super, and the function keys
// F1-F24, are reported, so that what the user types (with or without Shift) stays with the
// program it is typed into.
std::optional<std::uint32_t> HotKeyCode(std::uint32_t modifiers, KeySymbol key);

// The keys held down, followed press by press and release by release, so that the modifiers of
// a combination are those held when its key went down (not when the event is read).
class KeyboardState {
 public:
  // A key went down: the code to report, if the press completes a combination. A press of a
  // key that is already down (an automatic repeat) reports nothing.
  std::optional<std::uint32_t> Press(unsigned key_code, KeySymbol key);
  void Release(unsigned key_code);
  std::uint32_t Modifiers() const;

 private:
  std::map<unsigned, std::uint32_t> held_;  // key code -> its modifier bit (0: none)
};

}  // namespace keytap
