/*
 * Parses board-file text line by line into a Board and a list of "line N: ..." errors. Run splits
 * the lines, Tokenize turns each line into words and quoted texts, and Line dispatches on the
 * first word to the handlers for board, group, item and item properties. An item is built in item_
 * and is only checked and appended to the open group when the next item line, group line or end of
 * file calls FinishItem. FinishGroup then also measures the group's list. Reading stops once
 * kMaxErrors errors are stored.
 */
#include "suite/vmacpi/board_file.h"

#include <charconv>
#include <limits>
#include <map>

#include "biositems/acpi_channel.h"
#include "suite/vmacpi/description.h"

namespace vmacpi {
namespace {

// ErrorAt stores no more than this many errors, and Run then appends one final note, so at most 51
// messages come back.
constexpr std::size_t kMaxErrors = 50;
// These bounds are the signed 24-bit range, -8388608 to 8388607, the width that an item
// description packs base and step into.
constexpr std::int64_t kMinInt24 = -(1 << 23);
constexpr std::int64_t kMaxInt24 = (1 << 23) - 1;
constexpr std::int64_t kMaxUint32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kMinInt32 = std::numeric_limits<std::int32_t>::min();

// quoted separates a text in double quotes from a bare word, so a quoted "group" is not a keyword
// and a bare word is refused where a text is required.
struct Token {
  std::string text;
  bool quoted = false;
};

// The tokens of one line: words, and texts in double quotes (with \" and \\). A "#" that
// starts a token starts a comment.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    }
    // A '#' only starts a comment where a token would begin. Inside a word such as a#b, or inside
    // quotes, it stays as text.
    if (i >= line.size() || line[i] == '#') {
      return true;
    }
    Token token;
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash escapes only a quote or another backslash. For example, "a\"b" yields a"b,
          // while "\n" or a backslash at the end of the line is an error.
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
            error = "only \\\" and \\\\ may follow a backslash in a text";
            return false;
          }
          token.text += line[i++];
          continue;
        }
        token.text += c;
      }
      if (!closed) {
        error = "a text has no closing quote";
        return false;
      }
      // The closing quote must end the line or be followed by a space or tab, so "a"b is refused
      // instead of being split into two tokens.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        error = "a text must be followed by a space";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        token.text += line[i++];
      }
    }
    tokens.push_back(std::move(token));
  }
}

// Only the first 40 bytes of the echoed input are shown, with "..." after them, so an error
// message stays short whatever the input's length.
std::string Quote(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string quoted = "\"";
  quoted += text.substr(0, kShown);
  quoted += text.size() > kShown ? "...\"" : "\"";
  return quoted;
}

// The result always has eight uppercase digits: to_chars gives at most 8 for a 32-bit value and
// the gap is filled with zeros. For example, 0xf080001 becomes 0x0F080001.
std::string Hex(std::uint32_t value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  std::string text = "0x";
  text.append(8 - (end - digits), '0');
  for (const char* c = digits; c != end; ++c) {
    text += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
  }
  return text;
}

std::string_view TypeName(ItemType type) {
  switch (type) {
    case ItemType::String:
      return "string";
    case ItemType::Boolean:
      return "boolean";
    case ItemType::Number:
      break;
  }
  return "number";
}

// The type comes from bits 16-19 of the id: code 7 is boolean, 8 is string, and any other code is
// number. For example, 0x0F080001 has code 8, so it is a string item.
ItemType TypeOfId(std::uint32_t id) {
  switch ((id >> 16) & 0xFu) {
    case 7:
      return ItemType::Boolean;
    case 8:
      return ItemType::String;
    default:
      return ItemType::Number;
  }
}

class Parser {
 public:
  BoardFileResult Run(std::string_view text) {
    std::size_t start = 0;
    // The condition start <= text.size() lets the last line be read even without a newline. Text
    // ending in '\n' therefore yields one final empty line, which is harmless.
    while (start <= text.size() && result_.errors.size() < kMaxErrors) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) {
        end = text.size();
      }
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      ++line_;
      Line(line);
      start = end + 1;
    }
    // The last item and group are only finished here, so their checks run after the final line has
    // been read.
    FinishGroup();
    if (result_.errors.size() >= kMaxErrors) {
      result_.errors.push_back("too many errors; the rest of the file was not read");
    }
    return std::move(result_);
  }

 private:
  // Which one-time properties an item has been given.
  enum Property : unsigned {
    kFlags = 1,
    kRecord = 2,
    kValue = 4,
    kBase = 8,
    kExponent = 16,
    kStep = 32,
    kCount = 64
  };

  void Error(const std::string& message) { ErrorAt(line_, message); }
  // ErrorAt reports at a given line, so checks that run only when an item or group is finished
  // still point at the item's or group's own line.
  void ErrorAt(int line, const std::string& message) {
    if (result_.errors.size() < kMaxErrors) {
      result_.errors.push_back("line " + std::to_string(line) + ": " + message);
    }
  }

  void Line(std::string_view line) {
    // A NUL byte is refused before tokenizing, so no stored board name or text contains one.
    if (line.find('\0') != std::string_view::npos) {
      Error("the line holds a NUL byte");
      return;
    }
    std::vector<Token> tokens;
    std::string error;
    if (!Tokenize(line, tokens, error)) {
      Error(error);
      return;
    }
    if (tokens.empty()) {
      return;
    }
    if (tokens[0].quoted) {
      Error("a line must start with a keyword");
      return;
    }
    const std::string& keyword = tokens[0].text;
    if (keyword == "board") {
      Board(tokens);
    } else if (keyword == "group") {
      Group(tokens);
    } else if (keyword == "item") {
      Item(tokens);
    } else if (keyword == "text" || keyword == "extra") {
      Text(keyword, tokens);
    } else if (keyword == "flags" || keyword == "record" || keyword == "value" ||
               keyword == "base" || keyword == "exponent" || keyword == "step" ||
               keyword == "count") {
      Number(keyword, tokens);
    } else {
      Error("unknown keyword " + Quote(keyword));
    }
  }

  // wanted counts the words after the keyword. For example, "item 0x0F080001" has two tokens where
  // three are needed, so it fails.
  bool Arguments(const std::vector<Token>& tokens, std::size_t wanted) {
    if (tokens.size() != wanted + 1) {
      Error(Quote(tokens[0].text) + " takes " + std::to_string(wanted) +
            (wanted == 1 ? " argument" : " arguments"));
      return false;
    }
    return true;
  }

  // A quoted token is never a number, so "5" in quotes fails. Both bounds are inclusive and the
  // error message names them.
  std::optional<std::int64_t> Integer(const Token& token, std::int64_t low, std::int64_t high) {
    const auto value = token.quoted ? std::nullopt : ParseInteger(token.text);
    if (!value || *value < low || *value > high) {
      Error(Quote(token.text) + " is not a number from " + std::to_string(low) + " to " +
            std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  void Board(const std::vector<Token>& tokens) {
    if (!Arguments(tokens, 1)) {
      return;
    }
    // group_ is set by the first accepted group, so a second board line, or any board line after
    // that group, is refused.
    if (has_name_ || group_) {
      Error("\"board\" comes once, before the first group");
      return;
    }
    if (!tokens[1].quoted) {
      Error("the board's name is a text in double quotes");
      return;
    }
    has_name_ = true;
    result_.board.name = tokens[1].text;
  }

  void Group(const std::vector<Token>& tokens) {
    if (!Arguments(tokens, 1)) {
      return;
    }
    const auto number = Integer(tokens[1], 0, 255);
    if (!number) {
      return;
    }
    // The previous group is finished before the duplicate check, so its last item is stored even
    // when this line is refused. group_ then still names the previous group, and later item lines
    // are checked against it.
    FinishGroup();
    if (result_.board.FindGroup(static_cast<std::uint32_t>(*number))) {
      Error("group " + std::to_string(*number) + " is described twice");
      return;
    }
    group_line_ = line_;
    // group_ is taken from back() after the push, since push_back may move the earlier groups.
    result_.board.groups.push_back({static_cast<std::uint32_t>(*number), {}});
    group_ = &result_.board.groups.back();
  }

  void Item(const std::vector<Token>& tokens) {
    if (!Arguments(tokens, 2)) {
      return;
    }
    // The previous item is finished first, so it is stored even when this line is refused. After a
    // refused item line item_ is empty, and its property lines are reported as outside an item.
    FinishItem();
    if (!group_) {
      Error("an item belongs to a group: \"group N\" comes first");
      return;
    }
    const auto id = Integer(tokens[1], 0, kMaxUint32);
    if (!id) {
      return;
    }
    const auto item_id = static_cast<std::uint32_t>(*id);
    const ItemType type = TypeOfId(item_id);
    // The type word must match the id's type code. For example, "item 0x0F070002 string" fails
    // because code 7 means boolean.
    if (tokens[2].quoted || tokens[2].text != TypeName(type)) {
      Error("item " + Hex(item_id) + " is a " + std::string(TypeName(type)) + " item (type code " +
            std::to_string((item_id >> 16) & 0xFu) + "), not " + Quote(tokens[2].text));
      return;
    }
    // The top byte of the id is its group, so 0x0F080001 is only accepted inside group 15.
    if (item_id >> 24 != group_->number) {
      Error("item " + Hex(item_id) + " does not belong to group " + std::to_string(group_->number) +
            " (bits 24-31 of an id are its group)");
      return;
    }
    item_ = BoardItem{};
    item_->id = item_id;
    item_->type = type;
    item_line_ = line_;
    properties_ = 0;
  }

  BoardItem* CurrentItem(const std::string& keyword) {
    if (!item_) {
      Error(Quote(keyword) + " belongs to an item: \"item ID TYPE\" comes first");
    }
    return item_ ? &*item_ : nullptr;
  }

  void Text(const std::string& keyword, const std::vector<Token>& tokens) {
    if (!Arguments(tokens, 1)) {
      return;
    }
    BoardItem* item = CurrentItem(keyword);
    if (!item) {
      return;
    }
    // text adds a position to a string item and extra adds a text to a number item. A boolean item
    // takes neither.
    const ItemType wanted = keyword == "text" ? ItemType::String : ItemType::Number;
    if (item->type != wanted) {
      Error(Quote(keyword) + " is for " + std::string(TypeName(wanted)) + " items");
      return;
    }
    if (!tokens[1].quoted) {
      Error("a text is written in double quotes");
      return;
    }
    item->texts.push_back(tokens[1].text);
  }

  void Number(const std::string& keyword, const std::vector<Token>& tokens) {
    if (!Arguments(tokens, 1)) {
      return;
    }
    BoardItem* item = CurrentItem(keyword);
    if (!item) {
      return;
    }
    struct Field {
      std::string_view name;
      Property property;
      bool number_only;
      std::int64_t low;
      std::int64_t high;
    };
    // flags and record also accept values down to -2^31, which are stored as 32-bit two's
    // complement. For example, flags -1 is stored as 0xFFFFFFFF.
    static constexpr Field kFields[] = {
        {"flags", kFlags, false, kMinInt32, kMaxUint32},
        {"record", kRecord, false, kMinInt32, kMaxUint32},
        {"value", kValue, false, 0, kMaxUint32},
        {"base", kBase, true, kMinInt24, kMaxInt24},
        {"exponent", kExponent, true, -128, 127},
        {"step", kStep, true, kMinInt24, kMaxInt24},
        {"count", kCount, true, 0, kMaxUint32},
    };
    // Line sends only the seven names in kFields here, so field is always found before it is read.
    const Field* field = nullptr;
    for (const Field& candidate : kFields) {
      if (candidate.name == keyword) {
        field = &candidate;
      }
    }
    if (field->number_only && item->type != ItemType::Number) {
      Error(Quote(keyword) + " is for number items");
      return;
    }
    // The repeat check runs before the value is parsed. A repeated property is refused even when
    // its value is bad, and the first value stays.
    if (properties_ & field->property) {
      Error(Quote(keyword) + " is given twice for item " + Hex(item->id));
      return;
    }
    const auto value = Integer(tokens[1], field->low, field->high);
    if (!value) {
      return;
    }
    // The bit is set only after the value is accepted, so a refused value may be given again on a
    // later line.
    properties_ |= field->property;
    const auto word = static_cast<std::uint32_t>(*value);  // modulo 2^32 for negative flags
    switch (field->property) {
      case kFlags:
        item->flags = word;
        break;
      case kRecord:
        item->record = word;
        break;
      case kValue:
        item->initial_value = word;
        break;
      case kBase:
        item->base = static_cast<std::int32_t>(*value);
        break;
      case kExponent:
        item->exponent = static_cast<std::int32_t>(*value);
        break;
      case kStep:
        item->step = static_cast<std::int32_t>(*value);
        break;
      case kCount:
        item->count = word;
        break;
    }
  }

  // Runs the checks that need the whole item. A refused item is dropped and its id is not recorded
  // in first_entries_.
  void FinishItem() {
    if (!item_) {
      return;
    }
    BoardItem item = std::move(*item_);
    item_.reset();
    const std::string name = "item " + Hex(item.id);
    if (item.type == ItemType::String && item.texts.empty()) {
      ErrorAt(item_line_, name + " is a string item without a \"text\"");
      return;
    }
    // The position check runs only when value was given. For example, a boolean item has 2
    // positions, so value 2 is refused and 0 or 1 is kept.
    if ((properties_ & kValue) && item.initial_value >= item.Positions()) {
      ErrorAt(item_line_, name + ": value " + std::to_string(item.initial_value) +
                              " is not one of its " + std::to_string(item.Positions()) +
                              " positions");
      return;
    }
    // The description is measured with the index the item is about to get and with its UTF-8 texts
    // as written. An item whose list exceeds ACPI_LIST_CAPACITY bytes is refused here.
    const auto index = static_cast<std::uint32_t>(group_->items.size());
    const std::size_t bytes = ItemDescription(item, index, TextEncoding::AsWritten).size();
    if (bytes > ACPI_LIST_CAPACITY) {
      ErrorAt(item_line_, name + ": its description needs " + std::to_string(bytes) +
                              " bytes, more than " + std::to_string(ACPI_LIST_CAPACITY));
      return;
    }
    // try_emplace keeps a copy of the first entry for each id. A later entry with the same id is
    // only accepted when its type, positions and initial value match that first entry, which is
    // the one FindItem returns.
    const auto [first, inserted] = first_entries_.try_emplace(item.id, item);
    if (!inserted &&
        (first->second.type != item.type || first->second.Positions() != item.Positions() ||
         first->second.initial_value != item.initial_value)) {
      ErrorAt(item_line_, name +
                              " differs from the earlier entry with its id: entries that "
                              "share an id share one value, so they must agree in type, "
                              "positions and value");
      return;
    }
    group_->items.push_back(std::move(item));
  }

  // A group whose list is too large is reported at its group line but stays in groups.
  void FinishGroup() {
    FinishItem();
    if (group_ && GroupList(*group_).size() > ACPI_LIST_CAPACITY) {
      ErrorAt(group_line_, "group " + std::to_string(group_->number) + " has " +
                               std::to_string(group_->items.size()) +
                               " items; its group list does not fit in " +
                               std::to_string(ACPI_LIST_CAPACITY) + " bytes");
    }
  }

  BoardFileResult result_;
  int line_ = 0;
  bool has_name_ = false;
  vmacpi::BoardGroup* group_ = nullptr;  // the last group (groups only grow at the back)
  int group_line_ = 0;
  std::optional<BoardItem> item_;
  int item_line_ = 0;
  unsigned properties_ = 0;
  std::map<std::uint32_t, BoardItem> first_entries_;
};

}  // namespace

std::optional<std::int64_t> ParseInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  int base = 10;
  // Requiring more than two characters means "0x" alone is not a hex prefix. It is parsed as
  // decimal and fails on the x.
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    base = 16;
    token.remove_prefix(2);
  }
  // from_chars into an unsigned value refuses a second sign, trailing characters and overflow, and
  // the magnitude is then capped at 2^32 - 1. For example, 0x100000000 is refused.
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(token.data(), token.data() + token.size(), magnitude, base);
  if (token.empty() || error != std::errc() || end != token.data() + token.size() ||
      magnitude > static_cast<std::uint64_t>(kMaxUint32)) {
    return std::nullopt;
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  // A negative magnitude may reach 2^31, so -2147483648 is accepted and -2147483649 refused. -0
  // gives 0.
  if (negative) {
    if (value > -kMinInt32) {
      return std::nullopt;
    }
    return -value;
  }
  return value;
}

BoardFileResult ParseBoardFile(std::string_view text) {
  // Oversized input is refused as a whole, with one error and an empty board, before any line is
  // read.
  if (text.size() > kMaxBoardFileBytes) {
    return {{}, {"the board file is larger than " + std::to_string(kMaxBoardFileBytes) + " bytes"}};
  }
  return Parser().Run(text);
}

}  // namespace vmacpi
