#pragma once
// A boolean item (type code 7): no positions and no conversions; its description ends with
// the record value (argument 3).
#include "biositems/bios_item.h"

namespace biositems {

template <class CharT>
class BasicBiosBooleanItem : public BasicBiosItem<CharT> {
 public:
  using BasicBiosItem<CharT>::BasicBiosItem;

  std::int32_t GetRecordValue() const override {
    return static_cast<std::int32_t>(this->IntegerOfCopyArgument(3));
  }

 protected:
  bool ParseRecord(const void*& cursor, std::int32_t& remaining) override {
    BasicBiosItem<CharT>::ParseRecord(cursor, remaining);
    if (remaining < 1) {
      return false;
    }
    cursor = this->Next(cursor);
    return true;
  }
};

using BiosBooleanItemW = BasicBiosBooleanItem<wchar_t>;

}  // namespace biositems
