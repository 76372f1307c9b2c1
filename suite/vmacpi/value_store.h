#pragma once
// The values file: the current values of a board's items, one "id = value" line per item
// that has been written, e.g. "0x0F080001 = 2". Lines it cannot read are ignored, and kept
// when a value changes: a change rewrites only the line of its item.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vmacpi {

using ItemValues = std::map<std::uint32_t, std::uint32_t>;

// A values file larger than this is not read.
inline constexpr std::size_t kMaxValuesFileBytes = 1u << 20;

ItemValues ParseValues(std::string_view text);
std::string SerializeValues(const ItemValues& values);
// The item and value of one line; nullopt for a comment ('#') or a line it cannot read.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseValueLine(std::string_view line);
// The text with the item's value set: its last line (the one that counts) takes the new value,
// or a line is added at the end; every other line stays as it is.
std::string SetValueInText(std::string_view text, std::uint32_t id, std::uint32_t value);

}  // namespace vmacpi
