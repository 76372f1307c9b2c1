#pragma once
// The values file: the current values of a board's items, one "id = value" line per item
// that has been written, e.g. "0x0F080001 = 2". Lines it cannot read are ignored.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vmacpi {

using ItemValues = std::map<std::uint32_t, std::uint32_t>;

// A values file larger than this is not read.
inline constexpr std::size_t kMaxValuesFileBytes = 1u << 20;

ItemValues ParseValues(std::string_view text);
std::string SerializeValues(const ItemValues& values);

}  // namespace vmacpi
