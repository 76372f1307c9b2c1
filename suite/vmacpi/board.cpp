/*
 * Answers the board model's lookups: how many values an item accepts, and linear searches that
 * return the first group with a number or the first item with an id, or null.
 */
#include "suite/vmacpi/board.h"

#include <limits>

namespace vmacpi {

std::uint32_t BoardItem::Positions() const {
  switch (type) {
    case ItemType::String:
      return static_cast<std::uint32_t>(texts.size());
    case ItemType::Boolean:
      return 2;
    case ItemType::Number:
      break;
  }
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  const auto extra = static_cast<std::uint32_t>(texts.size());
  // The sum saturates instead of wrapping. For example, count 0xFFFFFFFF with 2 extra texts gives
  // 0xFFFFFFFF, not 1.
  return count > kMax - extra ? kMax : count + extra;
}

const BoardGroup* Board::FindGroup(std::uint32_t number) const {
  for (const BoardGroup& group : groups) {
    if (group.number == number) {
      return &group;
    }
  }
  return nullptr;
}

const BoardItem* Board::FindItem(std::uint32_t id) const {
  for (const BoardGroup& group : groups) {
    for (const BoardItem& item : group.items) {
      if (item.id == id) {
        return &item;
      }
    }
  }
  return nullptr;
}

}  // namespace vmacpi
