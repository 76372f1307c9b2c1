/*
 * Reads, writes and edits a text file of item values, one "id = value" line each, with "#" lines
 * as comments. ParseValueLine reads one line through ParseInteger, and ParseValues folds the lines
 * into a map in which later lines win. SetValueInText changes only the line that counts and keeps
 * the rest of the text as it was. SerializeValues writes a fresh file with a comment header and
 * one line per item in id order.
 */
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

std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseValueLine(std::string_view line) {
  const auto equals = line.find('=');
  // Lines without "=" and lines starting with "#" after trimming are both ignored, even when a
  // comment holds "=".
  if (equals == std::string_view::npos || Trim(line).starts_with('#')) {
    return std::nullopt;
  }
  const auto id = ParseInteger(Trim(line.substr(0, equals)));
  const auto value = ParseInteger(Trim(line.substr(equals + 1)));
  // Negative ids and values are rejected before the casts to unsigned.
  if (!id || !value || *id < 0 || *value < 0) {
    return std::nullopt;
  }
  return std::pair(static_cast<std::uint32_t>(*id), static_cast<std::uint32_t>(*value));
}

ItemValues ParseValues(std::string_view text) {
  ItemValues values;
  // Text over the size limit yields an empty map rather than a partial one.
  if (text.size() > kMaxValuesFileBytes) {
    return values;
  }
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const auto entry = ParseValueLine(line)) {
      // A later line for the same id overwrites an earlier one.
      values[entry->first] = entry->second;
    }
  }
  return values;
}

std::string SetValueInText(std::string_view text, std::uint32_t id, std::uint32_t value) {
  char line[48];
  std::snprintf(line, sizeof line, "0x%08X = %u", static_cast<unsigned>(id),
                static_cast<unsigned>(value));
  // An empty text becomes a whole new file, header included.
  if (text.empty()) {
    return SerializeValues({{id, value}});
  }
  // The last line of the item is the one that counts (ParseValues); it takes the new value.
  std::size_t replace_begin = std::string_view::npos;
  std::size_t replace_end = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const auto entry = ParseValueLine(text.substr(begin, end - begin));
    if (entry && entry->first == id) {
      replace_begin = begin;
      // Each match overwrites the last, so after the loop these mark the last line for the id, the
      // one ParseValues uses.
      replace_end = end;
    }
    // After the last line, begin goes past the text's end, which ends the loop.
    begin = end + 1;
  }
  std::string out;
  if (replace_begin != std::string_view::npos) {
    // replace_end points at the line's newline, or at the end of the text, so the newline is kept.
    out.append(text.substr(0, replace_begin)).append(line).append(text.substr(replace_end));
  } else {
    out.append(text);
    // text is not empty here, so back() is valid. A missing final newline is added before the new
    // line is appended.
    if (out.back() != '\n') {
      out += '\n';
    }
    out.append(line).append("\n");
  }
  return out;
}

std::string SerializeValues(const ItemValues& values) {
  std::string text =
      "# Item values of the simulated board (vmacpi); a change rewrites the item's line.\n";
  for (const auto& [id, value] : values) {
    char line[48];
    std::snprintf(line, sizeof line, "0x%08X = %u\n", static_cast<unsigned>(id),
                  static_cast<unsigned>(value));
    text += line;
  }
  return text;
}

}  // namespace vmacpi
