/*
 * Turns one firmware item description, an ACPI argument list, into an item object. LoadRecord
 * copies the description once, reads the id from its first argument and passes the cursor and
 * remaining count to the virtual ParseRecord, which item types extend. Later reads walk that copy;
 * conversions an item type lacks report themselves in a message box.
 */
#include "biositems/bios_item.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "biositems/to_wide.h"
#include "platform/user32/message_box.h"

namespace biositems {

template <>
std::wstring FirmwareText<wchar_t>(const char* ansi) {
  return ToWide(ansi);
}

template <class CharT>
bool BasicBiosItem<CharT>::LoadRecord(const void* description, std::uint32_t size) {
  // Filled once: a second load would move the texts the item hands out.
  if (copy_) {
    return false;
  }
  size_ = size;
  // size_ is recorded even when the description is then refused, and a null description is
  // accepted only with size 0.
  if (size > kMaxDescriptionBytes || (size > 0 && !description)) {
    return false;
  }
  copy_ = PaddedBuffer::Allocate(size);
  if (!copy_) {
    return false;
  }
  if (size > 0) {
    std::memcpy(copy_.data(), description, size);
  }
  const std::uint32_t count = acpi_.get_arg_count(copy_.data());
  // The id and the two arguments the base ParseRecord skips must be present; the copy stays
  // allocated after this failure, so any later load returns false.
  if (count < 3) {
    return false;
  }
  const void* cursor = acpi_.first_arg(copy_.data());
  id_ = IntegerOf(cursor);
  cursor = Next(cursor);
  // A list inside a padded description buffer holds far fewer than 2^31 arguments.
  std::int32_t remaining = static_cast<std::int32_t>(count - 1);
  return ParseRecord(cursor, remaining);
}

template <class CharT>
bool BasicBiosItem<CharT>::ParseRecord(const void*& cursor, std::int32_t& remaining) {
  // Skips the two arguments after the id: a boolean item of 4 arguments enters with remaining 3,
  // leaves with 1, and reads argument 3 as its record value.
  cursor = Next(Next(cursor));
  remaining -= 2;
  return true;
}

template <class CharT>
std::uint32_t BasicBiosItem<CharT>::IntegerOfCopyArgument(int index) const {
  if (!copy_) {
    return 0;
  }
  const void* argument = acpi_.first_arg(copy_.data());
  for (int i = 0; i < index; ++i) {
    argument = Next(argument);
  }
  return IntegerOf(argument);
}

#if defined(BIOSITEMS_FLAG_BIT30)
template <class CharT>
bool BasicBiosItem<CharT>::IsFlagBit30Set() const {
  return (IntegerOfCopyArgument(2) & 0x40000000u) != 0;
}
#endif

template <class CharT>
void BasicBiosItem<CharT>::ShowUnsupported(const wchar_t* operation) const {
  // "Item[%x] does not supports <operation>": the id in lower-case hexadecimal.
  char hex[9];
  const auto result = std::to_chars(hex, hex + sizeof hex, id_, 16);
  std::wstring text = L"Item[";
  // to_chars writes no terminator, so only the digits up to result.ptr are appended.
  text.append(hex, result.ptr);
  text += L"] does not supports ";
  text += operation;
  platform::MessageBoxW(platform::kNoWindow, text.c_str(), L"BiosItem", platform::MB_OK);
}

template <class CharT>
void BasicBiosItem<CharT>::IndexToRational(std::uint32_t, std::int32_t&, std::int32_t&) const {
  ShowUnsupported(L"IndexToRational");
}

template <class CharT>
double BasicBiosItem<CharT>::IndexToValue(std::uint32_t) const {
  ShowUnsupported(L"IndexToValue");
  return 0.0;
}

template <class CharT>
auto BasicBiosItem<CharT>::IndexToString(std::uint32_t) const -> String {
  ShowUnsupported(L"IndexToString");
  return String();
}

template class BasicBiosItem<wchar_t>;

}  // namespace biositems
