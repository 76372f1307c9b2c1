#include "suite/vmacpi/value_store.h"

#include <cstdio>

#include "suite/vmacpi/board_file.h"

namespace vmacpi {
namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

ItemValues ParseValues(std::string_view text) {
  ItemValues values;
  if (text.size() > kMaxValuesFileBytes) {
    return values;
  }
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || Trim(line).starts_with('#')) {
      continue;
    }
    const auto id = ParseInteger(Trim(line.substr(0, equals)));
    const auto value = ParseInteger(Trim(line.substr(equals + 1)));
    if (id && value && *id >= 0 && *value >= 0) {
      values[static_cast<std::uint32_t>(*id)] = static_cast<std::uint32_t>(*value);
    }
  }
  return values;
}

std::string SerializeValues(const ItemValues& values) {
  std::string text = "# Item values of the simulated board (vmacpi); rewritten on every change.\n";
  for (const auto& [id, value] : values) {
    char line[48];
    std::snprintf(line, sizeof line, "0x%08X = %u\n", static_cast<unsigned>(id),
                  static_cast<unsigned>(value));
    text += line;
  }
  return text;
}

}  // namespace vmacpi
