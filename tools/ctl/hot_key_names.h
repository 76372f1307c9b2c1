#pragma once
// Hot keys as people write them ("Ctrl+Alt+1", "Alt+Shift+A", "F9") and as the keyboard hook
// reports them: the modifiers held in bits 24-31 (1 Shift, 2 Ctrl, 4 Alt, 8 Super) and the
// key's Windows virtual-key code in bits 0-7. Names compare without case; "Control", "Win"
// and "Meta" are other names of Ctrl, Super and Alt, as the hook treats them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

struct HotKeyParse {
  std::optional<std::uint32_t> code;
  std::string problem;  // why there is no code
};

// The code of a written combination. Refused: unknown names, a modifier twice, no key or two
// keys, and combinations the hook never reports (a key other than F1-F24 without Ctrl, Alt or
// Super: that is typing).
HotKeyParse ParseHotKey(std::string_view text);

// The written form of a code: modifiers in the order Ctrl, Alt, Shift, Super, then the key;
// a code with bits 8-23 set or a key without a name is written as 0x-hex.
std::string FormatHotKey(std::uint32_t code);

}  // namespace tools
