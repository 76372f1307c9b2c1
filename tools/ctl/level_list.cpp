/*
 * Finds the board's level item through the ACPI channel and reads its position names and current
 * value into BoardLevels. When the channel, the group or the item is missing, it fills problem
 * instead. LevelLine formats one level for output.
 */
#include "tools/ctl/level_list.h"

#include "biositems/group_item_walker.h"
#include "platform/core/text.h"

namespace tools {
namespace {

// Where the program finds its level item (TMainForm::CheckSupport).
constexpr std::uint32_t kLevelGroup = 15;
constexpr std::uint32_t kLevelItemNumber = 1;

}  // namespace

BoardLevels ReadBoardLevels(const biositems::AcpiOperations& acpi) {
  BoardLevels levels;
  // Any init result other than 1 counts as not ready, and nothing else is read.
  if (acpi.init() != 1) {
    levels.problem = "the ACPI channel is not ready (see 'skyramp-ctl settings': backend)";
    return levels;
  }
  biositems::GroupItemWalker walker(acpi);
  if (!walker.Open(kLevelGroup)) {
    levels.problem = "the board has no level group (group 15): it does not support Skyramp";
    return levels;
  }
  std::unique_ptr<biositems::BiosItemW> item;
  for (; !walker.AtEnd(); walker.Next()) {
    // Only the low 16 bits of the id are compared with the item number. The walker is closed
    // before the item is used.
    if ((walker.CurrentId() & 0xFFFFu) == kLevelItemNumber) {
      item = walker.CreateItem();
      break;
    }
  }
  walker.Close();
  if (!item) {
    levels.problem = "the board has no level item in group 15: it does not support Skyramp";
    return levels;
  }
  for (std::uint32_t position = 0; position < item->GetIndexCount(); ++position) {
    levels.names.push_back(platform::WideToUtf8(item->IndexToString(position)));
  }
  // Bit 0 of get_item's result is taken as success; when it is clear, current stays empty but the
  // names are kept.
  if (std::uint32_t value = 0; acpi.get_item(item->GetId(), &value) & 1) {
    levels.current = value;
  }
  if (levels.names.empty()) {
    levels.problem = "the board's level item has no positions";
  }
  return levels;
}

std::string LevelLine(const BoardLevels& levels, std::uint32_t level) {
  std::string line = std::to_string(level);
  // A level beyond the names, such as a current value the item does not list, is still printed
  // with its number.
  if (level < levels.names.size()) {
    line += ": " + levels.names[level];
  } else {
    line += ": (not one of the board's levels)";
  }
  return line;
}

}  // namespace tools
