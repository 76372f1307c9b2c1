#pragma once
// The registry as a document: keys with typed values, read from and written to the REGEDIT 5
// text format ("Windows Registry Editor Version 5.00", [key] sections, "name"=value lines).
// The parser takes untrusted bytes: it never reads outside them, skips what it cannot
// understand and says so in its error list.
//
// A hive written back keeps what it could not understand: comment lines and lines it could not
// read stay in their key's section, before the value that followed them in the file; those
// outside any key (before the first key, or after a key line it could not read) stay before
// the first key. Blank lines and the order of the keys are the writer's.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

enum class RegistryType : DWORD {
  None = 0,
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ
  Binary = 3,        // REG_BINARY
  Dword = 4,         // REG_DWORD
  MultiString = 7,   // REG_MULTI_SZ
  Qword = 11,        // REG_QWORD
};

struct PLATFORM_API RegistryValue {
  RegistryType type = RegistryType::None;
  DWORD dword = 0;          // Dword
  std::wstring text;        // String
  std::vector<BYTE> bytes;  // every other type: the raw data as stored

  static RegistryValue Dword(DWORD value);
  static RegistryValue String(std::wstring value);
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

struct PLATFORM_API IgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const;
};

class PLATFORM_API RegistryHive {
 public:
  // A line of the file that is no value: a comment, or a line that could not be read.
  struct KeptLine {
    std::string text;
    // The name of the value that followed it in the file; none at the end of the section.
    std::optional<std::wstring> before;
  };

  struct PLATFORM_API Key {
    // Values in the order they were written; names compare without case. The default value
    // of a key has the empty name ("@" in the file).
    std::vector<std::pair<std::wstring, RegistryValue>> values;
    // The section's other lines, in the order of the file.
    std::vector<KeptLine> kept;

    const RegistryValue* Find(std::wstring_view name) const;
    void Set(std::wstring_view name, RegistryValue value);
    bool Erase(std::wstring_view name);
  };

  // Keys by full path ("HKEY_LOCAL_MACHINE\SOFTWARE\VEMO"), without case.
  const Key* FindKey(std::wstring_view path) const;
  Key& EnsureKey(std::wstring_view path);  // makes the parents too
  void DeleteKey(std::wstring_view path);  // with every key below it
  std::vector<std::wstring> SubKeyNames(std::wstring_view path) const;
  const std::map<std::wstring, Key, IgnoreCaseLess>& keys() const { return keys_; }
  // The lines outside any key, written before the first key.
  const std::vector<std::string>& loose_lines() const { return loose_lines_; }

  struct ParseResult;
  static ParseResult Parse(std::string_view bytes);
  std::string Serialize() const;

  // "\SOFTWARE\VEMO\" and "SOFTWARE\VEMO" both name the same key: separators at either end
  // are dropped, runs of separators count as one.
  static std::wstring NormalizePath(std::wstring_view path);

 private:
  std::map<std::wstring, Key, IgnoreCaseLess> keys_;
  std::vector<std::string> loose_lines_;
};

struct RegistryHive::ParseResult {
  RegistryHive hive;
  std::vector<std::string> errors;  // "line N: what was wrong"
  // The first line that is neither blank nor a comment is not the header ("Windows Registry
  // Editor Version 5.00" or "REGEDIT4"): the bytes are no registry file.
  bool header_missing = false;
};

}  // namespace platform
