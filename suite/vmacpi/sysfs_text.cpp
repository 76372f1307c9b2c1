/*
 * Turns the raw bytes of sysfs attribute files into values the backend can use. Most parsers first
 * trim the same white-space set, and any control character makes a value unusable. The helpers
 * split profile choices on white space and possible values on a separator, dropping duplicates.
 * Integers are parsed with std::from_chars, and integer ranges are restricted to what a number
 * item can hold. Positions and values in a range convert both ways with ValueInRange as the single
 * formula.
 */
#include "suite/vmacpi/sysfs_text.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

namespace vmacpi::sysfs {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  // last is at least first here, because some non-space byte exists at or after first.
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool IsProfileName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxProfileNameBytes &&
         std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// The rank of a profile in the order of increasing performance; unknown names come last.
int PerformanceRank(std::string_view name) {
  static constexpr std::string_view kKnown[] = {
      "low-power", "quiet", "cool", "balanced", "balanced-performance", "performance",
  };
  const auto it = std::find(std::begin(kKnown), std::end(kKnown), name);
  // An unknown name yields the table size, 6, so all unknown names tie and keep their relative
  // order.
  return static_cast<int>(it - std::begin(kKnown));
}

// The signed 24-bit bounds, -8388608 to 8388607.
constexpr std::int64_t kMin24 = -(1 << 23);
constexpr std::int64_t kMax24 = (1 << 23) - 1;
constexpr std::int64_t kMaxInt32 = 0x7FFFFFFF;

}  // namespace

std::optional<std::string> SingleValue(std::string_view bytes) {
  const std::string_view value = Trim(bytes);
  if (value.empty() || HasControlCharacter(value)) {
    return std::nullopt;
  }
  return std::string(value);
}

bool IsBlank(std::string_view bytes) {
  return Trim(bytes).empty();
}

std::vector<std::string> ProfileChoices(std::string_view bytes) {
  std::vector<std::string> names;
  std::set<std::string_view> seen;
  while (!bytes.empty()) {
    const auto start = bytes.find_first_not_of(kWhiteSpace);
    if (start == std::string_view::npos) {
      break;
    }
    bytes.remove_prefix(start);
    // find_first_of gives npos for the last name, and the min clamps it to the remaining size.
    const auto end = std::min(bytes.find_first_of(kWhiteSpace), bytes.size());
    const std::string_view name = bytes.substr(0, end);
    bytes.remove_prefix(end);
    // seen holds views into bytes, which stay valid for the whole call.
    if (IsProfileName(name) && seen.insert(name).second) {
      names.emplace_back(name);
    }
  }
  // The sort is stable, so ties keep the kernel's order. For example, "performance custom balanced
  // low-power" becomes low-power, balanced, performance, custom.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return PerformanceRank(a) < PerformanceRank(b);
  });
  return names;
}

std::vector<std::string> PossibleValues(std::string_view bytes, char separator) {
  std::vector<std::string> values;
  std::set<std::string_view> seen;
  for (;;) {
    const auto end = std::min(bytes.find(separator), bytes.size());
    const std::string_view value = Trim(bytes.substr(0, end));
    if (!value.empty() && !HasControlCharacter(value) && seen.insert(value).second) {
      values.emplace_back(value);
    }
    // A trailing separator leaves an empty last entry, which the check above drops.
    if (end == bytes.size()) {
      return values;
    }
    bytes.remove_prefix(end + 1);
  }
}

std::optional<std::int64_t> IntegerValue(std::string_view bytes) {
  std::string_view text = Trim(bytes);
  // from_chars takes "-" but not "+", so the plus is stripped first; "+-5" is rejected so that it
  // does not parse as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) {
      return std::nullopt;
    }
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An empty text fails the check explicitly, whatever from_chars reports for it.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<IntegerRange> MakeIntegerRange(std::optional<std::int64_t> min,
                                             std::optional<std::int64_t> max,
                                             std::optional<std::int64_t> step) {
  // Only a negative step is rejected; zero or missing becomes 1.
  const std::int64_t increment = step && *step != 0 ? *step : 1;
  if (!min || !max || *min < kMin24 || *min > kMax24 || increment < 0 || increment > kMax24 ||
      *max < *min || *max > kMaxInt32) {
    return std::nullopt;
  }
  IntegerRange range;
  range.min = static_cast<std::int32_t>(*min);
  range.step = static_cast<std::int32_t>(increment);
  // The count is rounded down, so max need not be on the grid. For example, min 0, max 10 and step
  // 3 give 4 positions: 0, 3, 6 and 9.
  range.count = static_cast<std::uint32_t>((*max - *min) / increment + 1);
  return range;
}

std::optional<std::uint32_t> PositionInRange(const IntegerRange& range, std::int64_t value) {
  if (range.count == 0 || range.step <= 0 || value < range.min ||
      value > ValueInRange(range, range.count - 1)) {
    return std::nullopt;
  }
  const std::int64_t offset = value - range.min;
  // A value between steps, such as 4 in that range, has no position.
  if (offset % range.step != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(offset / range.step);
}

std::int64_t ValueInRange(const IntegerRange& range, std::uint32_t position) {
  return range.min + static_cast<std::int64_t>(position) * range.step;
}

std::string CutUtf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return std::string(text);
  }
  std::size_t cut = max_bytes;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on the first byte of a
  // character. text[cut] exists because text is longer than max_bytes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(text.substr(0, cut));
}

}  // namespace vmacpi::sysfs
