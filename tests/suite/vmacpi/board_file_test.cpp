// The board file parser and the values file.
#include "suite/vmacpi/board_file.h"

#include <gtest/gtest.h>

#include "suite/vmacpi/value_store.h"

namespace vmacpi {
namespace {

TEST(BoardFile, TheDefaultBoardHasTheLevelItemBehindItsHiddenCopy) {
  const BoardFileResult parsed = ParseBoardFile(DefaultBoardText());
  ASSERT_EQ(parsed.errors, std::vector<std::string>{});
  // Group 15 holds two entries with the same id 0x0F080001, both string items with three texts;
  // they differ in flags, 0x40000000 on the first and 0 on the second.
  const BoardGroup* levels = parsed.board.FindGroup(15);
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->items.size(), 2u);
  for (const BoardItem& item : levels->items) {
    EXPECT_EQ(item.id, 0x0F080001u);
    EXPECT_EQ(item.type, ItemType::String);
    EXPECT_EQ(item.texts.size(), 3u);
  }
  EXPECT_EQ(levels->items[0].flags, 0x40000000u);
  EXPECT_EQ(levels->items[1].flags, 0u);
  // Items are found by id across all groups, not just within one.
  const BoardItem* lighting = parsed.board.FindItem(0x02070002);
  ASSERT_NE(lighting, nullptr);
  EXPECT_EQ(lighting->type, ItemType::Boolean);
}

TEST(BoardFile, ReadsEveryPropertyAndTheTextRules) {
  // Covers the text rules: a CRLF line end, a trailing comment, tab and space indentation, escaped
  // quotes in the name, a # inside quotes that stays text, and an escaped backslash that reads as
  // one backslash.
  const BoardFileResult parsed = ParseBoardFile(
      "board \"Test \\\"board\\\"\"  # a comment\r\n"
      "\n"
      "group 3\n"
      "\titem 0x03000001 number\n"
      "    base -8388608\n"
      "    exponent -128\n"
      "    step 8388607\n"
      "    count 4294967295\n"
      "    extra \"A # not a comment\"\n"
      "    extra \"\\\\\"\n"
      "    flags -1\n"
      "    record 0xFFFFFFFF\n"
      "    value 2\n"
      "  item 50790401 boolean\n");
  ASSERT_EQ(parsed.errors, std::vector<std::string>{});
  EXPECT_EQ(parsed.board.name, "Test \"board\"");
  const BoardItem& number = parsed.board.groups.at(0).items.at(0);
  // Each number sits at an end of its range: base and step at the 24-bit signed ends -8388608 and
  // 8388607, exponent at -128 and count at 4294967295; flags -1 is read as 0xFFFFFFFF.
  EXPECT_EQ(number.base, -8388608);
  EXPECT_EQ(number.exponent, -128);
  EXPECT_EQ(number.step, 8388607);
  EXPECT_EQ(number.count, 4294967295u);
  EXPECT_EQ(number.texts, (std::vector<std::string>{"A # not a comment", "\\"}));
  EXPECT_EQ(number.flags, 0xFFFFFFFFu);
  EXPECT_EQ(number.record, 0xFFFFFFFFu);
  EXPECT_EQ(number.initial_value, 2u);
  EXPECT_EQ(number.Positions(), 0xFFFFFFFFu);  // saturated
  // Ids may be written in decimal: 50790401 is 0x03070001, whose top byte 3 matches group 3.
  EXPECT_EQ(parsed.board.groups.at(0).items.at(1).id, 0x03070001u);
}

TEST(BoardFile, SaysWhatIsWrongAndWhere) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"colour red", "line 1: unknown keyword \"colour\""},
      {"item 0x0F080001 string", "line 1: an item belongs to a group"},
      {"group 256", "line 1: \"256\" is not a number from 0 to 255"},
      {"group 1\ngroup 1", "line 2: group 1 is described twice"},
      {"group 15\nitem 0x0F080001 number", "line 2: item 0x0F080001 is a string item"},
      {"group 15\nitem 0x0E080001 string\ntext \"a\"", "does not belong to group 15"},
      {"group 15\nitem 0x0F080001 string", "line 2: item 0x0F080001 is a string item without"},
      {"group 1\nitem 0x01000001 number\nbase 8388608", "line 3: \"8388608\" is not a number"},
      {"group 1\nitem 0x01000001 number\ncount 2\ncount 3", "line 4: \"count\" is given twice"},
      {"group 1\nitem 0x01000001 number\ntext \"a\"", "line 3: \"text\" is for string items"},
      {"group 1\nitem 0x01070001 boolean\nstep 1", "line 3: \"step\" is for number items"},
      {"group 1\nitem 0x01070001 boolean\nvalue 2", "line 2: item 0x01070001: value 2 is not"},
      {"group 1\nitem 0x01080001 string\ntext \"a", "line 3: a text has no closing quote"},
      {"group 1\nitem 0x01080001 string\ntext \"a\\n\"", "line 3: only \\\" and \\\\ may"},
      {"group 1\nitem 0x01080001 string\ntext a", "line 3: a text is written in double"},
      {"group 1\nitem 0x01080001 string\ntext \"a\" \"b\"", "line 3: \"text\" takes 1 argument"},
      {"group 1\nboard \"x\"", "line 2: \"board\" comes once, before the first group"},
      {"flags 1", "line 1: \"flags\" belongs to an item"},
      {"group 1\nitem 0x01080001 string\ntext \"a\"\nitem 0x01080001 string\ntext \"a\"\n"
       "text \"b\"",
       "line 4: item 0x01080001 differs from the earlier entry"},
  };
  // Only the first error is checked, by substring, so a case may give just the start of a long
  // message; line numbers count from 1.
  for (const auto& c : cases) {
    const BoardFileResult parsed = ParseBoardFile(c.text);
    ASSERT_FALSE(parsed.errors.empty()) << c.text;
    EXPECT_NE(parsed.errors[0].find(c.error), std::string::npos)
        << c.text << "\n  gave: " << parsed.errors[0];
  }
}

TEST(BoardFile, RefusesWhatDoesNotFitTheChannelsBuffers) {
  std::string text = "group 1\nitem 0x01080001 string\n";
  // One string item with 100 texts of 40 characters: the texts alone make 4000 bytes, and the
  // item's whole description passes the 4096-byte limit.
  for (int i = 0; i < 100; ++i) {
    text += "text \"" + std::string(40, 'x') + "\"\n";
  }
  EXPECT_NE(ParseBoardFile(text).errors.at(0).find("bytes, more than 4096"), std::string::npos);

  std::string many = "group 2\n";
  for (int i = 0; i < 820; ++i) {
    many += "item 0x02070001 boolean\n";
  }
  EXPECT_NE(ParseBoardFile(many).errors.at(0).find("line 1: group 2 has 820 items"),
            std::string::npos);

  // The length 16 keeps the NUL byte after the keyword inside the text, and a text holding a NUL
  // byte is refused.
  EXPECT_FALSE(ParseBoardFile(std::string("group 1\nboard \0x", 16)).errors.empty());
  // A file one byte over kMaxBoardFileBytes is refused even though every byte belongs to a
  // comment.
  EXPECT_FALSE(ParseBoardFile(std::string(kMaxBoardFileBytes + 1, '#')).errors.empty());
}

TEST(ValuesFile, KeepsOneLinePerItemAndSkipsWhatItCannotRead) {
  const ItemValues values = {{0x0F080001, 2}, {0x02070002, 0}};
  const std::string text = SerializeValues(values);
  // Each item becomes one line, the id in hex and the value in decimal.
  EXPECT_NE(text.find("0x0F080001 = 2\n"), std::string::npos);
  EXPECT_EQ(ParseValues(text), values);
  // The junk line, the negative value, the line with no id and the commented line are skipped;
  // spaces around = are optional, the hex value 0x3 reads as 3, and the last line needs no line
  // break.
  EXPECT_EQ(ParseValues("junk\n0x10 = -1\n= 3\n0x0F080001=1\n# 0x5 = 5\n0x20 = 0x3"),
            (ItemValues{{0x0F080001, 1}, {0x20, 3}}));
}

}  // namespace
}  // namespace vmacpi
