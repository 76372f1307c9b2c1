/*
 * Reads a string item's text list and answers each position with its text, widened for the item's
 * character type. The stored pointers point into the item's description copy.
 */
#include "biositems/bios_string_item.h"

namespace biositems {

template <class CharT>
bool BasicBiosStringItem<CharT>::ParseRecord(const void*& cursor, std::int32_t& remaining) {
  BasicBiosItem<CharT>::ParseRecord(cursor, remaining);
  // Argument 3, the count and at least one text must be present.
  if (remaining < 3) {
    return false;
  }
  cursor = this->Next(cursor);
  const std::uint32_t count = this->IntegerOf(cursor);
  cursor = this->Next(cursor);
  remaining -= 2;
  // remaining now counts from the first text; a count of 4 with only 3 texts present is rejected.
  if (count == 0 || count > static_cast<std::uint32_t>(remaining)) {
    return false;
  }
  texts_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    texts_.push_back(this->TextOf(cursor));
    cursor = this->Next(cursor);
  }
  return true;
}

template <class CharT>
auto BasicBiosStringItem<CharT>::IndexToString(std::uint32_t position) const -> String {
  if (position >= texts_.size()) {
    return String();
  }
  return FirmwareText<CharT>(texts_[position]);
}

template class BasicBiosStringItem<wchar_t>;

}  // namespace biositems
