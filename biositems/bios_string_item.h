#pragma once
// A string item (type code 8): its positions are named by texts.
// Arguments from 4 on: 4 the text count n (1 or more); 5 to 4+n the texts, position 0 first.
#include <vector>

#include "biositems/bios_item.h"

namespace biositems {

template <class CharT>
class BasicBiosStringItem : public BasicBiosItem<CharT> {
 public:
  using typename BasicBiosItem<CharT>::String;
  using BasicBiosItem<CharT>::BasicBiosItem;

  std::uint32_t GetIndexCount() const override { return static_cast<std::uint32_t>(texts_.size()); }
  std::int32_t GetRecordValue() const override {
    return static_cast<std::int32_t>(this->IntegerOfCopyArgument(3));
  }
  // The text of the position, widened; the empty text for a position that is not one.
  String IndexToString(std::uint32_t position) const override;

 protected:
  bool ParseRecord(const void*& cursor, std::int32_t& remaining) override;

 private:
  std::vector<const char*> texts_;  // inside the item's description copy
};

extern template class BasicBiosStringItem<wchar_t>;
using BiosStringItemW = BasicBiosStringItem<wchar_t>;

}  // namespace biositems
