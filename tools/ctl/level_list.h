#pragma once
// The board's levels as the program sees them: the positions of the level item (the first
// item of group 15 whose item number is 1) with their names, and the current one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "biositems/acpi_operations.h"

namespace tools {

struct BoardLevels {
  std::vector<std::string> names;  // by level, UTF-8
  std::optional<std::uint32_t> current;
  std::string problem;  // why there are no levels
};

BoardLevels ReadBoardLevels(const biositems::AcpiOperations& acpi);

// "1: Ivy Bridge 4.0G": a level as every tool writes it.
std::string LevelLine(const BoardLevels& levels, std::uint32_t level);

}  // namespace tools
