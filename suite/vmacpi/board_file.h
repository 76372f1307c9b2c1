#pragma once
// The board file: a text file that describes a simulated board (docs/board-file.md).
//
//   # comment
//   board "Simulated board"
//   group 15
//     item 0x0F080001 string
//       flags 0x40000000
//       text "Ivy Bridge 3.4G"
//
// The parser takes untrusted bytes: it never reads outside them, and reports every line it
// cannot take as "line N: what is wrong". A board with errors is not used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/vmacpi/board.h"

namespace vmacpi {

// A board file larger than this is not read.
inline constexpr std::size_t kMaxBoardFileBytes = 1u << 20;

struct BoardFileResult {
  Board board;
  std::vector<std::string> errors;
};

BoardFileResult ParseBoardFile(std::string_view text);

// An integer as board and values files write it: decimal with an optional sign, or
// hexadecimal after "0x". Nullopt unless it lies in -2^31 .. 2^32 - 1.
std::optional<std::int64_t> ParseInteger(std::string_view token);

// The text of the embedded default board (default.board, built into the library).
std::string_view DefaultBoardText();

}  // namespace vmacpi
