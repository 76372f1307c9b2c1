/*
 * Parses registry export text with RegistryHive::Parse and checks the hive it builds: each value
 * form, key and value lookup that ignores ASCII case, parent keys implied by deeper ones,
 * deletions, and one error per bad line while parsing goes on. Serialize is tested as a fixed
 * point: parsing its output and serializing again gives the same text. Comments and unreadable
 * lines are kept where they stood, and lines outside any key are kept in loose_lines. A UTF-16
 * file with a little-endian byte order mark reads the same as its UTF-8 form.
 */
#include "platform/advapi32/registry_hive.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// One of each value form: a dword, a string with escaped backslashes and quotes, the default value
// written as @, a hex list continued onto an indented line by a trailing backslash, a hex(2) list,
// a comment line, and a second key with no values.
constexpr char kHive[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VEMO\\Orvane\\Skyramp]\r\n"
    "\"1\"=dword:05000041\r\n"
    "\"HMDllPath\"=\"Z:\\\\opt\\\\sensor \\\"lib\\\".dll\"\r\n"
    "@=\"default\"\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,ff\r\n"
    "\"Expand\"=hex(2):41,00,00,00\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n";

TEST(RegistryHive, ParsesEveryValueForm) {
  const auto result = RegistryHive::Parse(kHive);
  // The streamed errors.front() is evaluated only when the expectation fails, that is when errors
  // is not empty.
  EXPECT_TRUE(result.errors.empty()) << result.errors.front();
  // Key lookup ignores ASCII case and a trailing backslash.
  const auto* key = result.hive.FindKey(L"hkey_local_machine\\software\\vemo\\ORVANE\\skyramp\\");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(*key->Find(L"1"), RegistryValue::Dword(0x05000041));
  // In the file each doubled backslash and each backslash-quote is one character of the value.
  EXPECT_EQ(*key->Find(L"hmdllpath"), RegistryValue::String(L"Z:\\opt\\sensor \"lib\".dll"));
  // An empty value name finds the @ value.
  EXPECT_EQ(*key->Find(L""), RegistryValue::String(L"default"));
  // The two halves of the continued hex line join into one list of four bytes.
  EXPECT_EQ(key->Find(L"Blob")->bytes, (std::vector<BYTE>{1, 2, 3, 0xff}));
  EXPECT_EQ(key->Find(L"Expand")->type, RegistryType::ExpandString);
  EXPECT_NE(result.hive.FindKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE"), nullptr);  // parents exist
  // SubKeyNames gives only the direct children, in their written case and in this order; the deep
  // key shows up only as its first level.
  EXPECT_EQ(result.hive.SubKeyNames(L"HKEY_LOCAL_MACHINE\\SOFTWARE"),
            (std::vector<std::wstring>{L"Other", L"VEMO"}));
}

TEST(RegistryHive, SerializedHiveReadsBackTheSame) {
  const auto first = RegistryHive::Parse(kHive);
  // Serializing and then parsing must lose nothing, so the second serialization equals the first.
  const auto second = RegistryHive::Parse(first.hive.Serialize());
  EXPECT_TRUE(second.errors.empty());
  EXPECT_EQ(second.hive.Serialize(), first.hive.Serialize());
}

TEST(RegistryHive, DeletionsAndBadLines) {
  // The second header for A\B adds to the same key, so x=- removes x while y stays; [-...C]
  // removes the key made just before it.
  const auto result = RegistryHive::Parse(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=dword:1\n\"y\"=dword:2\n"
      "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=-\n"
      "\"bad\"=dword:123456789\n"  // nine digits
      "\"bad\"=dword:xyz\n"
      "\"open=\"text\n"  // no closing quote
      "\"t\"=\"unterminated\n"
      "noquote=dword:1\n"
      "[HKEY_LOCAL_MACHINE\\C]\n[-HKEY_LOCAL_MACHINE\\C]\n"
      "\"orphan\"=dword:1\n"  // its key was removed
      "[unclosed\n"
      "[\\-HKEY_LOCAL_MACHINE\\D]\n");  // a key named "-..." could not be written back
  // A key line whose path starts with a backslash and then a dash is rejected, not stored under a
  // name beginning with a dash.
  EXPECT_EQ(result.hive.FindKey(L"-HKEY_LOCAL_MACHINE\\D"), nullptr);
  const auto* key = result.hive.FindKey(L"HKEY_LOCAL_MACHINE\\A\\B");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Find(L"x"), nullptr);
  EXPECT_EQ(key->Find(L"y")->dword, 2u);
  EXPECT_EQ(result.hive.FindKey(L"HKEY_LOCAL_MACHINE\\C"), nullptr);
  // Each bad line is reported and parsing goes on; the test expects eight reports in all.
  EXPECT_EQ(result.errors.size(), 8u);
}

TEST(RegistryHive, AcceptsUtf16WithByteOrderMark) {
  // The same file as UTF-8 bytes, where C3 A9 encodes U+00E9.
  const std::string ascii =
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=\"\xC3\xA9\"\r\n";
  const std::wstring wide =
      L"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"v\"=\"\u00e9\"\r\n";
  // FF FE is the UTF-16 little-endian byte order mark; each character below is appended low byte
  // first, and all of them lie below U+0100.
  std::string utf16 = "\xFF\xFE";
  for (const wchar_t c : wide) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  const auto result = RegistryHive::Parse(utf16);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.hive.FindKey(L"HKEY_LOCAL_MACHINE\\K")->Find(L"v")->text, L"\u00e9");
  // Both encodings must give the same hive.
  EXPECT_EQ(RegistryHive::Parse(ascii).hive.Serialize(), result.hive.Serialize());
}

TEST(RegistryHive, WrongTypedHexValuesStayRawBytes) {
  // hex(4) is the dword type written as bytes; four bytes 01,00,00,00 read little-endian give 1.
  const auto result = RegistryHive::Parse(
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n"
      "\"d\"=hex(4):01,00,00,00\n\"short\"=hex(4):01\n");
  const auto* key = result.hive.FindKey(L"HKEY_LOCAL_MACHINE\\K");
  EXPECT_EQ(*key->Find(L"d"), RegistryValue::Dword(1));
  // With too few bytes for a dword the value keeps its bytes and becomes Binary.
  EXPECT_EQ(key->Find(L"short")->type, RegistryType::Binary);
}

TEST(RegistryHive, KeptLinesReadBackTheSameAndInTheirPlace) {
  const char* const files[] = {
      // Comments and unreadable lines in a key, before a value and at its end.
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n; note\n\"a\"=dword:1\n"
      "\"b\"=dword:xyz\n; end\n",
      // Lines outside any key: before the first, after a key line that cannot be read, after a
      // removed key; they stay outside any key, before the first one.
      "; top\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n[unclosed\n\"b\"=dword:2\n"
      "[-HKEY_LOCAL_MACHINE\\C]\n\"c\"=dword:3\n",
      // A line that ends in ",\" once joined runs on into the next, also when written back.
      "Wi\310ndows\n@=\"d\"\n\"b\"=hex:01,02,\\\n \\\n  03\n",
  };
  // Each file must come back unchanged after one more parse and serialize.
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const auto first = RegistryHive::Parse(file);
    const std::string text = first.hive.Serialize();
    EXPECT_EQ(RegistryHive::Parse(text).hive.Serialize(), text);
  }
  // The exact output has the header, an implied key line for the parent HKEY_LOCAL_MACHINE, a
  // blank line before each key, the dword widened to eight hex digits, and the comments and the
  // bad line in their places.
  const auto parsed = RegistryHive::Parse(files[0]);
  EXPECT_EQ(parsed.hive.Serialize(),
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE]\n\n"
            "[HKEY_LOCAL_MACHINE\\K]\n; note\n\"a\"=dword:00000001\n\"b\"=dword:xyz\n; end\n");
  const auto loose = RegistryHive::Parse(files[1]);
  // loose_lines keeps the lines outside any key in file order: before the first key, after an
  // unreadable key line, or after a key removal.
  EXPECT_EQ(loose.hive.loose_lines(),
            (std::vector<std::string>{"; top", "[unclosed", "\"b\"=dword:2", "\"c\"=dword:3"}));
  // After [unclosed, values no longer go to K, so b is loose rather than a value of K.
  EXPECT_EQ(loose.hive.FindKey(L"HKEY_LOCAL_MACHINE\\K")->Find(L"b"), nullptr);
}

}  // namespace
}  // namespace platform
