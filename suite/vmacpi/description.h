#pragma once
// The argument lists the simulated channel hands out for a board.
//
// Group list: one integer per item, the entry reference (group << 16 | index in the group).
// Item description:
//   0 id   1 index in the group   2 flag word   3 record value, then by type:
//   string  4 text count n, 5 to 4+n the texts
//   boolean nothing more
//   number  4 base word (base in bits 0-23, exponent in bits 24-31), 5 step word (step in
//           bits 0-23), 6 count of numeric positions, and with extra texts 7 their count n
//           and 8 to 7+n the texts
// Texts are written in the system's ANSI code page (characters it lacks become "?").
#include <cstdint>
#include <optional>
#include <string>

#include "suite/vmacpi/board.h"

namespace vmacpi {

inline std::uint32_t EntryReference(std::uint32_t group, std::uint32_t index) {
  return group << 16 | index;
}

std::string GroupList(const BoardGroup& group);

// AsWritten keeps the board file's UTF-8 texts (to measure a description while parsing).
enum class TextEncoding { Ansi, AsWritten };
std::string ItemDescription(const BoardItem& item, std::uint32_t index,
                            TextEncoding encoding = TextEncoding::Ansi);

// The board information (AcpiMbif): one text, the board's name.
std::string BoardInformation(const Board& board);

}  // namespace vmacpi
