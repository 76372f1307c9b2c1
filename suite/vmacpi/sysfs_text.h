#pragma once
// The contents of sysfs attribute files, as the sysfs backend reads them. The bytes come from
// outside (a kernel driver, or any test tree): every function takes arbitrary bytes, never
// reads outside them, and answers nullopt or an empty list for contents it cannot use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmacpi::sysfs {

// One value: the contents without the white space around them (the kernel ends every value
// with a newline). Nullopt when nothing is left or a control character (NUL included) remains.
std::optional<std::string> SingleValue(std::string_view bytes);

// The platform profiles of platform_profile_choices (names separated by white space), in the
// order of increasing performance: low-power, quiet, cool, balanced, balanced-performance,
// performance, then any others in the order the kernel lists them (max-power and custom on
// kernels that know them). A name listed twice counts once; names longer than
// kMaxProfileNameBytes or with bytes outside printable ASCII are left out.
inline constexpr std::size_t kMaxProfileNameBytes = 64;
std::vector<std::string> ProfileChoices(std::string_view bytes);

// The values of an enumeration attribute's possible_values (separated by ";", or by the
// separator given), each without the white space around it; empty entries and entries with
// control characters are left out, and a value listed twice counts once.
std::vector<std::string> PossibleValues(std::string_view bytes, char separator = ';');

// True when the bytes are nothing but white space (or none): a value that is empty.
bool IsBlank(std::string_view bytes);

// A decimal integer with an optional sign, with white space around it; nullopt outside the
// signed 64-bit range or for anything else.
std::optional<std::int64_t> IntegerValue(std::string_view bytes);

// The positions of an integer attribute: min, min + step, ... up to max.
struct IntegerRange {
  std::int32_t min = 0;
  std::int32_t step = 1;
  std::uint32_t count = 0;
};
// Nullopt unless min and step fit the number item's signed 24 bits, step > 0 and max >= min.
// A missing or zero step is taken as 1.
std::optional<IntegerRange> MakeIntegerRange(std::optional<std::int64_t> min,
                                             std::optional<std::int64_t> max,
                                             std::optional<std::int64_t> step);
// The position of a value in the range; nullopt when it is not one of its values.
std::optional<std::uint32_t> PositionInRange(const IntegerRange& range, std::int64_t value);
// The value of a position (below count).
std::int64_t ValueInRange(const IntegerRange& range, std::uint32_t position);

// The first max_bytes bytes of a UTF-8 text, not cutting a character in two.
std::string CutUtf8(std::string_view text, std::size_t max_bytes);

}  // namespace vmacpi::sysfs
