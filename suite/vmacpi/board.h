#pragma once
// A simulated board: numbered groups of BIOS items, as a board file describes them.
#include <cstdint>
#include <string>
#include <vector>

namespace vmacpi {

enum class ItemType { Number, String, Boolean };

struct BoardItem {
  std::uint32_t id = 0;
  std::string name;  // for people (the board tool); UTF-8, may be empty
  ItemType type = ItemType::Number;
  std::uint32_t flags = 0;          // the flag word (argument 2)
  std::uint32_t record = 0;         // the record value (argument 3)
  std::uint32_t initial_value = 0;  // the value until one is written
  // String items: the names of the positions. Number items: the extra texts. UTF-8.
  std::vector<std::string> texts;
  // Number items.
  std::int32_t base = 0;      // signed 24-bit
  std::int32_t exponent = 0;  // -128 to 127
  std::int32_t step = 0;      // signed 24-bit
  std::uint32_t count = 0;    // numeric positions

  // The values AcpiSetItem accepts run from 0 to Positions() - 1: the texts of a string item,
  // the extra texts and numbers of a number item, 0 and 1 for a boolean item.
  std::uint32_t Positions() const;
};

struct BoardGroup {
  std::uint32_t number = 0;
  std::vector<BoardItem> items;  // firmware order
};

struct Board {
  std::string name;
  std::vector<BoardGroup> groups;

  const BoardGroup* FindGroup(std::uint32_t number) const;
  // The first entry with the id; entries that share an id share its value.
  const BoardItem* FindItem(std::uint32_t id) const;
};

}  // namespace vmacpi
