// Arbitrary bytes as a board file (and as a values file): the parser never fails hard, and
// every board it takes gives group lists and item descriptions that fit the channel's buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "biositems/acpi_channel.h"
#include "platform/kernel32/code_page.h"
#include "suite/vmacpi/board_file.h"
#include "suite/vmacpi/description.h"
#include "suite/vmacpi/value_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::unique_ptr<platform::CodePage> code_page = platform::MakeCodePage(1252);
  platform::ReplaceService(code_page.get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vmacpi::ParseValues(text);
  const vmacpi::BoardFileResult parsed = vmacpi::ParseBoardFile(text);
  if (!parsed.errors.empty()) {
    return 0;
  }
  for (const vmacpi::BoardGroup& group : parsed.board.groups) {
    if (vmacpi::GroupList(group).size() > ACPI_LIST_CAPACITY) {
      std::abort();
    }
    for (std::uint32_t index = 0; index < group.items.size(); ++index) {
      const vmacpi::BoardItem& item = group.items[index];
      // Windows-1252 writes every character in at most the bytes UTF-8 needs.
      if (vmacpi::ItemDescription(item, index).size() > ACPI_LIST_CAPACITY ||
          (item.initial_value != 0 && item.initial_value >= item.Positions())) {
        std::abort();
      }
    }
  }
  return 0;
}
