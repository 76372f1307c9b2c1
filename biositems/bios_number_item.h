#pragma once
// A number item (every type code but 7 and 8): its positions stand for evenly spaced decimal
// numbers, optionally preceded by a few fixed texts.
// Arguments from 4 on: 4 the base word (bits 0-23 signed base, bits 24-31 signed decimal
// exponent e); 5 the step word (bits 0-23 signed step); 6 the position count; optionally 7 an
// extra-text count n (1 or more) and 8 to 7+n the extra texts.
//
// With n extra texts, positions 0 to n-1 stand for them and position n+k for the k-th number,
// (base + k * step) * 10^(e - u), where the type code gives the unit shift u (1: 2, 2: 3,
// 3: 4, 12: 3, any other: 0).
//
// Arithmetic outside 32 bits wraps as 32-bit two's complement, as the firmware's own 32-bit
// arithmetic does: k, base + k * step, and every multiplication by 10 of the numerator or the
// denominator are taken modulo 2^32. A denominator that wraps to 0 gives the value 0.
#include <vector>

#include "biositems/bios_item.h"

namespace biositems {

template <class CharT>
class BasicBiosNumberItem : public BasicBiosItem<CharT> {
 public:
  using typename BasicBiosItem<CharT>::String;
  using BasicBiosItem<CharT>::BasicBiosItem;

  // Argument 6 plus the number of extra texts (at most 2^32 - 1).
  std::uint32_t GetIndexCount() const override { return position_count_; }
  std::int32_t GetRecordValue() const override {
    return static_cast<std::int32_t>(this->IntegerOfCopyArgument(3));
  }
  // The number of a position as numerator / denominator (a power of ten). On an extra-text
  // position a message box says so, and the result is that of the negative k.
  void IndexToRational(std::uint32_t position, std::int32_t& numerator,
                       std::int32_t& denominator) const override;
  double IndexToValue(std::uint32_t position) const override;
  // The extra text, or the number in fixed-point form with as many decimals as the item's
  // scale needs, "." and "-" whatever the locale. Positions beyond GetIndexCount give the
  // numbers that continue the series.
  String IndexToString(std::uint32_t position) const override;

 protected:
  bool ParseRecord(const void*& cursor, std::int32_t& remaining) override;

 private:
  struct Rational {
    std::int32_t numerator;
    std::int32_t denominator;
  };
  // The number of position n+k, for the k of a position (negative on extra texts).
  Rational RationalOf(std::uint32_t position) const;
  bool WarnOnExtraText(std::uint32_t position, const wchar_t* caption) const;
  int UnitShift() const;
  int Exponent() const;

  std::vector<const char*> extra_texts_;  // inside the item's description copy
  std::uint32_t position_count_ = 0;
  std::uint32_t step_word_ = 0;
  std::uint32_t base_word_ = 0;
};

extern template class BasicBiosNumberItem<wchar_t>;
using BiosNumberItemW = BasicBiosNumberItem<wchar_t>;

}  // namespace biositems
