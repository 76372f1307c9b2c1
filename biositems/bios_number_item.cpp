/*
 * Parses the description of a number item and maps each position to a number. ParseRecord runs the
 * base parse, then reads the base, step and count words and any extra texts; the text pointers
 * point into the item's own description copy. RationalOf turns a position into base + k * step
 * over 1 and applies the power of ten 10^(Exponent - UnitShift) to the numerator or the
 * denominator, all modulo 2^32. IndexToRational, IndexToValue and IndexToString all build on
 * RationalOf. IndexToString serves extra texts first, and it drops the decimals that the base and
 * the step share as trailing zeros.
 */
#include "biositems/bios_number_item.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/user32/message_box.h"

namespace biositems {
namespace {

// Bits 0-23 of a word as a signed 24-bit value.
std::int32_t Signed24(std::uint32_t word) {
  // XOR with 0x800000 then subtracting it sign-extends bit 23: 0xFFFFFF becomes 0x7FFFFF =
  // 8388607, less 8388608 gives -1, while 0x000005 gives 5. Bits 24-31 (the exponent) are dropped.
  return static_cast<std::int32_t>(((word & 0xFFFFFFu) ^ 0x800000u)) - 0x800000;
}

// How many times the magnitude divides by 10 without remainder; 0 for 0.
int TrailingZeros(std::int32_t value) {
  // Widening to 64 bits lets the magnitude of INT32_MIN (2147483648) be represented.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  int zeros = 0;
  // Example: -1200 becomes 1200, then 120, then 12, so the result is 2.
  while (magnitude != 0 && magnitude % 10 == 0) {
    magnitude /= 10;
    ++zeros;
  }
  return zeros;
}

// Multiplication modulo 2^32, read back as a signed 32-bit integer.
std::int32_t WrappingTimes(std::int32_t a, std::uint32_t b) {
  // Multiplying as unsigned keeps the overflow defined, for example 300000000 * 10 = 3000000000,
  // which reads back as -1294967296.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * b);
}

}  // namespace

template <class CharT>
bool BasicBiosNumberItem<CharT>::ParseRecord(const void*& cursor, std::int32_t& remaining) {
  // The base result is not used; it leaves cursor on argument 3 and remaining counting from there.
  BasicBiosItem<CharT>::ParseRecord(cursor, remaining);
  // Arguments 3 to 6 (record value, base, step, count) must all be present.
  if (remaining < 4) {
    return false;
  }
  cursor = this->Next(cursor);
  base_word_ = this->IntegerOf(cursor);
  cursor = this->Next(cursor);
  step_word_ = this->IntegerOf(cursor);
  cursor = this->Next(cursor);
  position_count_ = this->IntegerOf(cursor);
  cursor = this->Next(cursor);
  // remaining now counts from argument 7, where cursor stands.
  remaining -= 4;
  if (remaining == 0) {
    return true;
  }
  if (remaining < 2) {
    return false;
  }
  const std::uint32_t count = this->IntegerOf(cursor);
  // The count plus its texts must fit in what is left: with remaining 3, at most 2 texts are
  // accepted.
  if (count == 0 || count > static_cast<std::uint32_t>(remaining - 1)) {
    return false;
  }
  cursor = this->Next(cursor);
  extra_texts_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    extra_texts_.push_back(this->TextOf(cursor));
    cursor = this->Next(cursor);
  }
  // Saturates: the count of an item cannot wrap below its extra texts.
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Example: an argument 6 of 0xFFFFFFFE plus 3 extra texts gives 0xFFFFFFFF instead of wrapping
  // to 1.
  position_count_ = position_count_ > kMax - count ? kMax : position_count_ + count;
  return true;
}

template <class CharT>
int BasicBiosNumberItem<CharT>::UnitShift() const {
  switch (TypeCodeOf(this->GetId())) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    case 12:
      return 3;
    default:
      return 0;
  }
}

template <class CharT>
int BasicBiosNumberItem<CharT>::Exponent() const {
  // The signed top byte: 0xFE gives an exponent of -2.
  return static_cast<std::int8_t>(base_word_ >> 24);
}

template <class CharT>
auto BasicBiosNumberItem<CharT>::RationalOf(std::uint32_t position) const -> Rational {
  // k = position - extra texts, modulo 2^32.
  const std::uint32_t k = position - static_cast<std::uint32_t>(extra_texts_.size());
  Rational rational{static_cast<std::int32_t>(static_cast<std::uint32_t>(Signed24(base_word_)) +
                                              k * static_cast<std::uint32_t>(Signed24(step_word_))),
                    1};
  // With e = 0 and type code 2 (u = 3), shift is -3, the denominator becomes 1000, and 25 reads as
  // 0.025.
  const int shift = Exponent() - UnitShift();
  for (int i = 0; i < shift; ++i) {
    rational.numerator = WrappingTimes(rational.numerator, 10);
  }
  for (int i = 0; i < -shift; ++i) {
    rational.denominator = WrappingTimes(rational.denominator, 10);
  }
  return rational;
}

template <class CharT>
bool BasicBiosNumberItem<CharT>::WarnOnExtraText(std::uint32_t position,
                                                 const wchar_t* caption) const {
  // Returns true only after showing the box for a position that names an extra text.
  if (position >= extra_texts_.size()) {
    return false;
  }
  platform::MessageBoxW(platform::kNoWindow, L"Can not convert extra string to value", caption,
                        platform::MB_OK);
  return true;
}

template <class CharT>
void BasicBiosNumberItem<CharT>::IndexToRational(std::uint32_t position, std::int32_t& numerator,
                                                 std::int32_t& denominator) const {
  // The warning does not stop the conversion, so the outputs are still written from RationalOf.
  WarnOnExtraText(position, L"IndexToRational Fail");
  const Rational rational = RationalOf(position);
  numerator = rational.numerator;
  denominator = rational.denominator;
}

template <class CharT>
double BasicBiosNumberItem<CharT>::IndexToValue(std::uint32_t position) const {
  WarnOnExtraText(position, L"IndexToValue Fail");
  const Rational rational = RationalOf(position);
  // The denominator reaches 0 once it has been multiplied by 10 at least 32 times, because 10^32
  // is a multiple of 2^32.
  if (rational.denominator == 0) {
    return 0.0;
  }
  return static_cast<double>(rational.numerator) / rational.denominator;
}

template <class CharT>
auto BasicBiosNumberItem<CharT>::IndexToString(std::uint32_t position) const -> String {
  if (position < extra_texts_.size()) {
    // Positions below the extra-text count return the widened firmware text and never reach the
    // number path.
    return FirmwareText<CharT>(extra_texts_[position]);
  }
  const Rational rational = RationalOf(position);
  double value = rational.denominator == 0
                     ? 0.0
                     : static_cast<double>(rational.numerator) / rational.denominator;
  // Negative zero, for example 0 over a wrapped negative denominator, compares equal to 0.0, so
  // this assignment stores a positive zero.
  if (value == 0.0) {
    value = 0.0;  // a zero quotient is shown without a sign; only a negative value has one
  }
  // Decimals the scale asks for, less those that the base and the step always fill with 0.
  const int zeros =
      std::min(TrailingZeros(Signed24(step_word_)), TrailingZeros(Signed24(base_word_)));
  // Example: u = 3, e = 0, base 100, step 50 give zeros = 1 and 2 decimals, so 0.15 prints as
  // "0.15".
  int decimals = UnitShift() - Exponent();
  decimals = decimals > zeros ? decimals - zeros : 0;
  // At most 10 integer digits, a sign, a point and 4 + 128 decimals.
  char text[160];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // to_chars fails only when the text does not fit the buffer; the item then returns the empty
  // text.
  if (result.ec != std::errc()) {
    return String();
  }
  // Each char is widened one by one; fixed form only produces digits, '-' and '.'.
  return String(text, result.ptr);
}

template class BasicBiosNumberItem<wchar_t>;

}  // namespace biositems
