/*
 * Builds the argument lists laid out in description.h from the board model. Texts are converted
 * from UTF-8 to the ANSI code page unless AsWritten is asked for.
 */
#include "suite/vmacpi/description.h"

#include "platform/core/text.h"
#include "platform/kernel32/code_page.h"
#include "suite/vmacpi/argument_list.h"

namespace vmacpi {
namespace {

std::string Encode(const std::string& utf8, TextEncoding encoding) {
  return encoding == TextEncoding::Ansi ? platform::WideToAnsi(platform::Utf8ToWide(utf8)) : utf8;
}

void AddTexts(ArgumentListWriter& list, const std::vector<std::string>& texts,
              TextEncoding encoding) {
  // Each run of texts is preceded by its count.
  list.AddInteger(static_cast<std::uint32_t>(texts.size()));
  for (const std::string& text : texts) {
    list.AddText(Encode(text, encoding));
  }
}

}  // namespace

std::string GroupList(const BoardGroup& group) {
  ArgumentListWriter list;
  for (std::uint32_t index = 0; index < group.items.size(); ++index) {
    list.AddInteger(EntryReference(group.number, index));
  }
  return list.Finish();
}

std::string ItemDescription(const BoardItem& item, std::uint32_t index, TextEncoding encoding) {
  ArgumentListWriter list;
  list.AddInteger(item.id);
  list.AddInteger(index);
  list.AddInteger(item.flags);
  list.AddInteger(item.record);
  switch (item.type) {
    case ItemType::String:
      AddTexts(list, item.texts, encoding);
      break;
    case ItemType::Boolean:
      break;
    case ItemType::Number:
      // Only the low 24 bits of base are kept, with the low 8 bits of exponent above them. For
      // example, base -1 and exponent 2 give 0x02FFFFFF.
      list.AddInteger((static_cast<std::uint32_t>(item.base) & 0xFFFFFFu) |
                      static_cast<std::uint32_t>(item.exponent & 0xFF) << 24);
      list.AddInteger(static_cast<std::uint32_t>(item.step) & 0xFFFFFFu);
      list.AddInteger(item.count);
      // The extra-text count is only written when there are texts, so a number item without any
      // ends after its count.
      if (!item.texts.empty()) {
        AddTexts(list, item.texts, encoding);
      }
      break;
  }
  return list.Finish();
}

std::string BoardInformation(const Board& board) {
  ArgumentListWriter list;
  // The board name is always converted to ANSI.
  list.AddText(Encode(board.name, TextEncoding::Ansi));
  return list.Finish();
}

}  // namespace vmacpi
