/*
 * Reads REGEDIT text into a RegistryHive and writes it back out. Parse drops a byte order mark,
 * converting UTF-16LE to UTF-8, then joins continued hex lines with LogicalLines and walks the
 * result while holding a pointer to the current key. Key lines make or delete keys by their
 * normalized path. Value lines go through ReadValue and set or erase names. Comments and
 * unreadable lines become kept lines tied to the name of the next value, or loose lines when no
 * key is open. Serialize writes the header, then the loose lines, then every key in map order,
 * with each kept line placed before the value it was tied to.
 */
#include "platform/advapi32/registry_hive.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/text.h"

namespace platform {
namespace {

// Serialize always writes the 5.00 header; Parse accepts either one, compared exactly and with
// case after trimming.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// Key paths are separated by backslashes alone (a slash is part of a key's name).
bool IsKeySeparator(wchar_t c) {
  return c == L'\\';
}

// Leading '\r' is not trimmed, only a trailing one, which is what a CRLF file leaves behind.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Callers test for a negative result, which marks a character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Turns UTF-16LE bytes (after their byte order mark) into UTF-8; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size() / 2);
  // The i + 1 bound drops an odd last byte. A high surrogate followed by a low one is combined,
  // e.g. 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate
  // is pushed as it is.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const auto low = static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 2]) |
                                             (static_cast<unsigned char>(bytes[i + 3]) << 8));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        i += 2;
        continue;
      }
    }
    wide.push_back(static_cast<wchar_t>(unit));
  }
  return WideToUtf8(wide);
}

// Reads a quoted text starting at s[pos] == '"'; on success pos stands after the closing quote.
std::optional<std::string> ReadQuoted(std::string_view s, std::size_t& pos) {
  if (pos >= s.size() || s[pos] != '"') {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out.push_back(s[i + 1]);
      ++i;
      continue;
    }
    out.push_back(c);
  }
  return std::nullopt;  // no closing quote
}

// Every byte is exactly two hex digits, with commas between and spaces allowed around them. " 01,
// ab ,ff" gives {0x01, 0xAB, 0xFF}, "1,2" fails on the ',', and an empty list is valid data of
// zero length.
std::optional<std::vector<BYTE>> ReadHexList(std::string_view s) {
  std::vector<BYTE> bytes;
  s = TrimSpaces(s);
  if (s.empty()) {
    return bytes;
  }
  while (true) {
    s = TrimSpaces(s);
    if (s.size() < 2) {
      return std::nullopt;
    }
    const int hi = HexDigit(s[0]);
    const int lo = HexDigit(s[1]);
    if (hi < 0 || lo < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
    s.remove_prefix(2);
    s = TrimSpaces(s);
    if (s.empty()) {
      return bytes;
    }
    if (s.front() != ',') {
      return std::nullopt;
    }
    s.remove_prefix(1);
    if (TrimSpaces(s).empty()) {
      return bytes;  // a trailing comma before the end of the list
    }
  }
}

// The value part after '='; nullopt when it cannot be read. deleted is set for "-".
std::optional<RegistryValue> ReadValue(std::string_view s, bool& deleted) {
  deleted = false;
  s = TrimSpaces(s);
  if (s == "-") {
    deleted = true;
    return RegistryValue{};
  }
  if (!s.empty() && s.front() == '"') {
    std::size_t pos = 0;
    auto text = ReadQuoted(s, pos);
    if (!text || !TrimSpaces(s.substr(pos)).empty()) {
      return std::nullopt;
    }
    return RegistryValue::String(Utf8ToWide(*text));
  }
  if (StartsWithIgnoreCase(s, "dword:")) {
    std::string_view digits = TrimSpaces(s.substr(6));
    // At most eight hex digits, so the DWORD cannot overflow; "ffffffff" is the largest. There is
    // no sign and no 0x prefix.
    if (digits.empty() || digits.size() > 8) {
      return std::nullopt;
    }
    DWORD value = 0;
    for (const char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) {
        return std::nullopt;
      }
      value = value * 16 + static_cast<DWORD>(d);
    }
    return RegistryValue::Dword(value);
  }
  // "hex:" alone means Binary. "hex(N):" takes N as one to eight hex digits, so close runs from 2
  // to 9: close 1 is "()" and close 10 would be nine digits. For example, "hex(7):61,00,00,00"
  // gives type 7 with four bytes.
  if (StartsWithIgnoreCase(s, "hex")) {
    std::string_view rest = s.substr(3);
    DWORD type = static_cast<DWORD>(RegistryType::Binary);
    if (!rest.empty() && rest.front() == '(') {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos || close == 1 || close > 9) {
        return std::nullopt;
      }
      type = 0;
      for (const char c : rest.substr(1, close - 1)) {
        const int d = HexDigit(c);
        if (d < 0) {
          return std::nullopt;
        }
        type = type * 16 + static_cast<DWORD>(d);
      }
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') {
      return std::nullopt;
    }
    auto bytes = ReadHexList(rest.substr(1));
    if (!bytes) {
      return std::nullopt;
    }
    RegistryValue value;
    // Any type number is accepted. One outside the enum keeps its bytes, and FormatValue writes it
    // back as hex(N).
    value.type = static_cast<RegistryType>(type);
    // A hex(4) list of exactly four bytes is read little-endian, so "hex(4):01,02,00,00" gives the
    // Dword 0x201.
    if (value.type == RegistryType::Dword && bytes->size() == 4) {
      value.dword = static_cast<DWORD>((*bytes)[0]) | (static_cast<DWORD>((*bytes)[1]) << 8) |
                    (static_cast<DWORD>((*bytes)[2]) << 16) |
                    (static_cast<DWORD>((*bytes)[3]) << 24);
      return value;
    }
    if (value.type == RegistryType::Dword || value.type == RegistryType::String) {
      // Kept as raw bytes under their own type, so that reading them as a number or a text
      // fails as it does for any value of another type.
      value.type = RegistryType::Binary;
    }
    value.bytes = std::move(*bytes);
    return value;
  }
  return std::nullopt;
}

std::string QuoteText(std::wstring_view text) {
  std::string out = "\"";
  for (const char c : WideToUtf8(text)) {
    if (c == '\\' || c == '"') {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Writes each value on one line, in the form ReadValue reads back: Dword 0x201 gives
// "dword:00000201", and type 7 with bytes 61,00 gives "hex(7):61,00".
std::string FormatValue(const RegistryValue& value) {
  // The longest prefix, "hex(ffffffff):", is 14 characters, and a byte takes at most three.
  char buffer[32];
  switch (value.type) {
    case RegistryType::String:
      return QuoteText(value.text);
    case RegistryType::Dword:
      std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(value.dword));
      return buffer;
    default:
      break;
  }
  std::string out;
  if (value.type == RegistryType::Binary) {
    out = "hex:";
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(value.type));
    out = buffer;
  }
  for (std::size_t i = 0; i < value.bytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%02x", i ? "," : "", value.bytes[i]);
    out += buffer;
  }
  return out;
}

// Lines of the file; a line ending in '\' outside quotes continues on the next one (long hex
// lists). Each joined line keeps the number of its first physical line.
std::vector<std::pair<std::size_t, std::string>> LogicalLines(std::string_view text) {
  std::vector<std::pair<std::size_t, std::string>> lines;
  std::string pending;
  std::size_t pending_line = 0;
  std::size_t number = 0;
  std::size_t start = 0;
  // The <= bound lets text that ends in '\n' produce one last empty line, which Parse skips.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    ++number;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (pending.empty()) {
      pending_line = number;
    }
    // Lines after the first of a joined line are trimmed, so "\"a\"=hex:01,\\" followed by "  02"
    // becomes "\"a\"=hex:01,02", numbered by the first line.
    std::string joined = pending + std::string(pending.empty() ? line : TrimSpaces(line));
    // A hex list continues when its line ends in ",\" (the line joined so far: no logical line
    // ends so, and a kept line written back never runs on into the next).
    const std::string_view check = TrimSpaces(joined);
    if (check.size() >= 2 && check.back() == '\\' && check[check.size() - 2] == ',') {
      // Only the backslash is dropped; the comma stays so that the next bytes join the list.
      pending = std::string(check.substr(0, check.size() - 1));
    } else {
      lines.emplace_back(pending_line, std::move(joined));
      pending.clear();
    }
    if (end == text.size()) {
      break;
    }
    start = end + 1;
  }
  // Text that ends while a line is still being continued keeps that line with its trailing comma,
  // which ReadHexList accepts.
  if (!pending.empty()) {
    lines.emplace_back(pending_line, std::move(pending));
  }
  return lines;
}

// Gives the "line N: what" form of ParseResult::errors.
std::string LineError(std::size_t line, const char* what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

RegistryValue RegistryValue::Dword(DWORD value) {
  RegistryValue v;
  v.type = RegistryType::Dword;
  v.dword = value;
  return v;
}

RegistryValue RegistryValue::String(std::wstring value) {
  RegistryValue v;
  v.type = RegistryType::String;
  v.text = std::move(value);
  return v;
}

// Case is folded with AsciiLower only, so key paths that differ only in ASCII case are one map
// entry; other letters compare by code.
bool IgnoreCaseLess::operator()(std::wstring_view a, std::wstring_view b) const {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](wchar_t x, wchar_t y) { return AsciiLower(x) < AsciiLower(y); });
}

// A linear scan in stored order; the first name that matches without case wins.
const RegistryValue* RegistryHive::Key::Find(std::wstring_view name) const {
  for (const auto& [key, value] : values) {
    if (EqualsIgnoreCase(key, name)) {
      return &value;
    }
  }
  return nullptr;
}

// Replacing keeps the value's position and the spelling of its first name; a new name goes to the
// end.
void RegistryHive::Key::Set(std::wstring_view name, RegistryValue value) {
  for (auto& [key, existing] : values) {
    if (EqualsIgnoreCase(key, name)) {
      existing = std::move(value);
      return;
    }
  }
  values.emplace_back(std::wstring(name), std::move(value));
}

bool RegistryHive::Key::Erase(std::wstring_view name) {
  const auto it = std::find_if(values.begin(), values.end(), [&](const auto& entry) {
    return EqualsIgnoreCase(entry.first, name);
  });
  if (it == values.end()) {
    return false;
  }
  values.erase(it);
  return true;
}

// "\\SOFTWARE\\\\VEMO\\" gives "SOFTWARE\\VEMO". A pending separator is written only before the
// next other character, and only when something is already out, so separators at either end
// vanish. Case is kept.
std::wstring RegistryHive::NormalizePath(std::wstring_view path) {
  std::wstring out;
  bool separator = false;
  for (const wchar_t c : path) {
    if (IsKeySeparator(c)) {
      separator = true;
      continue;
    }
    if (separator && !out.empty()) {
      out.push_back(L'\\');
    }
    separator = false;
    out.push_back(c);
  }
  return out;
}

const RegistryHive::Key* RegistryHive::FindKey(std::wstring_view path) const {
  const auto it = keys_.find(NormalizePath(path));
  return it == keys_.end() ? nullptr : &it->second;
}

// For "A\\B\\C" this makes "A", then "A\\B", then "A\\B\\C". try_emplace leaves keys that already
// exist untouched, along with their first spelling.
RegistryHive::Key& RegistryHive::EnsureKey(std::wstring_view path) {
  const std::wstring normal = NormalizePath(path);
  for (std::size_t cut = normal.find(L'\\'); cut != std::wstring::npos;
       cut = normal.find(L'\\', cut + 1)) {
    keys_.try_emplace(normal.substr(0, cut));
  }
  return keys_[normal];
}

// Matching on the path plus a backslash keeps "A\\BC" alive when "A\\B" is deleted. The loop
// visits every key and erases through the iterator that erase returns.
void RegistryHive::DeleteKey(std::wstring_view path) {
  const std::wstring normal = NormalizePath(path);
  const std::wstring below = normal + L'\\';
  for (auto it = keys_.begin(); it != keys_.end();) {
    const std::wstring& name = it->first;
    const bool inside = EqualsIgnoreCase(name, normal) ||
                        (name.size() > below.size() &&
                         EqualsIgnoreCase(std::wstring_view(name).substr(0, below.size()), below));
    it = inside ? keys_.erase(it) : std::next(it);
  }
}

// Only direct children are listed: with "A\\B" and "A\\B\\C" present, the subkeys of "A" are just
// "B", because the rest of "B\\C" holds a backslash.
std::vector<std::wstring> RegistryHive::SubKeyNames(std::wstring_view path) const {
  const std::wstring below = NormalizePath(path) + L'\\';
  std::vector<std::wstring> names;
  for (const auto& [name, key] : keys_) {
    if (name.size() > below.size() &&
        EqualsIgnoreCase(std::wstring_view(name).substr(0, below.size()), below) &&
        name.find(L'\\', below.size()) == std::wstring::npos) {
      names.push_back(name.substr(below.size()));
    }
  }
  return names;
}

// FF FE marks UTF-16LE, which is converted; EF BB BF is skipped. Any other bytes are taken as
// UTF-8.
RegistryHive::ParseResult RegistryHive::Parse(std::string_view bytes) {
  ParseResult result;
  std::string converted;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    converted = Utf16LeToUtf8(bytes.substr(2));
    bytes = converted;
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
  }

  bool seen_header = false;
  Key* current = nullptr;
  // Kept lines of the current section that wait for the next value to name.
  std::size_t unanchored = 0;
  const auto keep = [&](std::string_view line) {
    if (current) {
      current->kept.push_back({std::string(line), std::nullopt});
    } else {
      result.hive.loose_lines_.emplace_back(line);
    }
  };
  // Ties every waiting kept line to the value just read, so a comment above "a"=... is written
  // back above a.
  const auto anchor = [&](const std::wstring& name) {
    for (; unanchored < current->kept.size(); ++unanchored) {
      current->kept[unanchored].before = name;
    }
  };
  // When a key appears a second time in the file, its earlier kept lines keep their ties; waiting
  // starts at the current count.
  const auto enter = [&](Key* key) {
    current = key;
    unanchored = key ? key->kept.size() : 0;
  };
  for (const auto& numbered : LogicalLines(bytes)) {
    // Named, not bound: lambdas below use them, which structured bindings do not allow everywhere.
    const std::size_t number = numbered.first;
    const std::string_view line = TrimSpaces(numbered.second);
    if (line.empty()) {
      continue;
    }
    if (line.front() == ';') {
      keep(line);
      continue;
    }
    // Only the first line that is neither blank nor a comment is checked. When it is not a header,
    // it is still read as an ordinary line after the error is recorded.
    if (!seen_header) {
      seen_header = true;
      if (line == kHeader5 || line == kHeader4) {
        continue;
      }
      result.header_missing = true;
      result.errors.push_back(
          LineError(number, "missing header \"Windows Registry Editor Version 5.00\""));
    }
    if (line.front() == '[') {
      // Leaving the key first means that, after a bad or deleting key line, the value lines that
      // follow are errors kept as loose lines.
      enter(nullptr);
      const auto bad_key = [&](const char* what) {
        result.errors.push_back(LineError(number, what));
        keep(line);  // outside any key, as are the lines up to the next key
      };
      // "[]" is rejected by its size; "[-]" passes here but yields an empty path below.
      if (line.back() != ']' || line.size() < 3) {
        bad_key("key line without closing ']'");
        continue;
      }
      std::string_view name = line.substr(1, line.size() - 2);
      const bool remove = !name.empty() && name.front() == '-';
      if (remove) {
        name.remove_prefix(1);
      }
      const std::wstring path = NormalizePath(Utf8ToWide(name));
      if (path.empty()) {
        bad_key("empty key name");
        continue;
      }
      // "[\-x]" would name a key "-x", which the file can only write as "[-x]", a deletion.
      if (path.front() == L'-') {
        bad_key("key name starting with '-'");
        continue;
      }
      // "[-A]" removes A and every key below it.
      if (remove) {
        result.hive.DeleteKey(path);
      } else {
        enter(&result.hive.EnsureKey(path));
      }
      continue;
    }
    const auto bad_value = [&](const char* what) {
      result.errors.push_back(LineError(number, what));
      keep(line);
    };
    if (!current) {
      bad_value("value outside a key");
      continue;
    }
    std::wstring name;
    std::size_t pos = 0;
    // '@' is the default value, whose name is empty.
    if (line.front() == '@') {
      pos = 1;
    } else {
      auto quoted = ReadQuoted(line, pos);
      if (!quoted) {
        bad_value("value name is not a quoted text");
        continue;
      }
      name = Utf8ToWide(*quoted);
    }
    const std::string_view after = TrimSpaces(line.substr(pos));
    if (after.empty() || after.front() != '=') {
      bad_value("'=' expected after the value name");
      continue;
    }
    bool deleted = false;
    auto value = ReadValue(after.substr(1), deleted);
    if (!value) {
      bad_value("value data cannot be read");
      continue;
    }
    // Ties are made even for a deletion, so when the name is gone its kept lines fall to the end
    // of the section on write.
    anchor(name);
    if (deleted) {
      // Erasing a name that is not there does nothing.
      current->Erase(name);
    } else {
      current->Set(name, std::move(*value));
    }
  }
  return result;
}

// Keys come out in case-insensitive sorted order, not the file's, and every key gets a section,
// even an empty parent made by EnsureKey.
std::string RegistryHive::Serialize() const {
  std::string out(kHeader5);
  out += "\n";
  for (const std::string& line : loose_lines_) {
    out += line;
    out += '\n';
  }
  for (const auto& section : keys_) {
    const Key& key = section.second;
    out += "\n[";
    out += WideToUtf8(section.first);
    out += "]\n";
    std::vector<bool> written(key.kept.size(), false);
    const auto write_kept = [&](const std::wstring* before) {
      for (std::size_t i = 0; i < key.kept.size(); ++i) {
        const KeptLine& kept = key.kept[i];
        // With a name, this writes the unwritten kept lines tied to that name, in file order. With
        // nullptr, it writes every line still unwritten.
        if (!written[i] && (!before || (kept.before && EqualsIgnoreCase(*kept.before, *before)))) {
          out += kept.text;
          out += '\n';
          written[i] = true;
        }
      }
    };
    for (const auto& [name, value] : key.values) {
      write_kept(&name);
      // The empty name is the default value, written as @.
      out += name.empty() ? std::string("@") : QuoteText(name);
      out += '=';
      out += FormatValue(value);
      out += '\n';
    }
    write_kept(nullptr);  // the end of the section, and lines whose value is gone
  }
  return out;
}

}  // namespace platform
