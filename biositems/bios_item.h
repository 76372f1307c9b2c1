#pragma once
// BIOS items: read-only, typed views of one BIOS item, each made from its own copy of the
// item description that the group walk fetched. The template parameter is the character type
// of the texts an item returns; only the wide-character family exists (BiosItemW, ...).
//
// Item description (an argument list, see acpi_channel.h):
//   0 item id   1 (not read)   2 flag word   3 record value   4 on: by type (the derived items)
//
// Item id: bits 24-31 group, 20-23 attribute nibble, 16-19 type code (7 boolean, 8 string,
// anything else number), 0-15 item number.
#include <cstdint>
#include <string>

#include "biositems/acpi_operations.h"
#include "biositems/padded_buffer.h"

namespace biositems {

// The largest item description an item takes: the buffer the group walk offers. A larger
// size cannot describe bytes that were really written, so such an item stays empty.
inline constexpr std::uint32_t kMaxDescriptionBytes = ACPI_LIST_CAPACITY;

inline constexpr std::uint32_t TypeCodeOf(std::uint32_t id) {
  return (id >> 16) & 0xFu;
}
inline constexpr std::uint32_t kBooleanTypeCode = 7;
inline constexpr std::uint32_t kStringTypeCode = 8;

template <class CharT>
class BasicBiosItem {
 public:
  using String = std::basic_string<CharT>;

  explicit BasicBiosItem(const AcpiOperations& acpi) : acpi_(acpi) {}
  virtual ~BasicBiosItem() = default;
  BasicBiosItem(const BasicBiosItem&) = delete;
  BasicBiosItem& operator=(const BasicBiosItem&) = delete;

  // The number of selectable positions; 0 for an item without positions.
  virtual std::uint32_t GetIndexCount() const { return 0; }
  // The integer of argument 3, read from the copy on every call.
  virtual std::int32_t GetRecordValue() const = 0;
  virtual bool HasAttribute8() const { return ((id_ >> 20) & 0xFu) == 8; }
  // The conversions of a position. Items that do not support one say so in a message box
  // (owner none, caption "BiosItem", button OK) and leave the outputs untouched / return 0.0
  // or the empty text.
  virtual void IndexToRational(std::uint32_t position, std::int32_t& numerator,
                               std::int32_t& denominator) const;
  virtual double IndexToValue(std::uint32_t position) const;
  virtual String IndexToString(std::uint32_t position) const;

  std::uint32_t GetId() const { return id_; }

  // Copies the description (size bytes) and reads it. Called once, right after the item was
  // made; false when the description does not describe an item of this type (the item then
  // answers from what it could read: the id once there are 3 arguments, no positions).
  bool LoadRecord(const void* description, std::uint32_t size);

#if defined(BIOSITEMS_FLAG_BIT30)
  // Bit 30 of the flag word (argument 2): the firmware marks entries with it that are not
  // for Skyramp.
  bool IsFlagBit30Set() const;
#endif

 protected:
  // Reads the arguments from 1 on. cursor stands on argument 1 and remaining counts the
  // arguments from there; both move on with what was read. The base skips arguments 1 and 2.
  virtual bool ParseRecord(const void*& cursor, std::int32_t& remaining);

  const void* Next(const void* argument) const {
    return acpi_.next_arg(argument);
  }
  std::uint32_t IntegerOf(const void* argument) const {
    return ReadArgInteger(acpi_.get_arg_data(argument));
  }
  const char* TextOf(const void* argument) const {
    return static_cast<const char*>(acpi_.get_arg_data(argument));
  }
  // The integer of an argument of the copy, walking to it from the first one.
  std::uint32_t IntegerOfCopyArgument(int index) const;
  // The message box of a conversion the item does not support.
  void ShowUnsupported(const wchar_t* operation) const;

 private:
  AcpiOperations acpi_;
  PaddedBuffer copy_;
  std::uint32_t size_ = 0;
  std::uint32_t id_ = 0;
};

// The wide text of a firmware (ANSI) text, for the item's character type.
template <class CharT>
std::basic_string<CharT> FirmwareText(const char* ansi);

extern template class BasicBiosItem<wchar_t>;
using BiosItemW = BasicBiosItem<wchar_t>;

}  // namespace biositems
