/*
 * Keeps the simulated board's item values in a values file in the state folder: every get reads
 * and parses the whole file, every set rewrites one item's value under a file lock, and watches
 * name that same file. ValuesFileName derives the file's name from the board file, so each board
 * gets its own values.
 */
#include "suite/vmacpi/simulated_backend.h"

#include <cstdio>

#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/small_files.h"
#include "suite/vmacpi/value_store.h"

namespace vmacpi {

std::filesystem::path SimulatedBackend::ValuesFile() const {
  return platform::StateFolder() / values_file_name_;
}

std::optional<std::uint32_t> SimulatedBackend::GetValue(const BoardItem& item) {
  // A missing, unreadable or oversized values file reads as empty text, so every item then gets
  // its initial value.
  const ItemValues values = ParseValues(
      platform::ReadFileLimited(ValuesFile(), kMaxValuesFileBytes).value_or(std::string()));
  const auto it = values.find(item.id);
  // A kept value that the board no longer allows (the board file changed) is forgotten.
  if (it != values.end() && it->second < item.Positions()) {
    return it->second;
  }
  return item.initial_value;
}

WriteResult SimulatedBackend::SetValue(const BoardItem& item, std::uint32_t value) {
  std::string problem;
  // The edit always asks to keep the new text; a failure of the locked modify goes to debug output
  // and the set reports Failed.
  const bool kept = platform::ModifyFileLocked(
      ValuesFile(), kMaxValuesFileBytes,
      [&](std::string& text) {
        text = SetValueInText(text, item.id, value);
        return true;
      },
      &problem);
  if (!kept) {
    platform::OutputDebugStringW(
        platform::Utf8ToWide("vmacpi: the value is not written: " + problem).c_str());
  }
  return kept ? WriteResult::Done : WriteResult::Failed;
}

std::vector<ValueWatch> SimulatedBackend::Watches(const BoardItem&) const {
  return {ValueWatch{ValuesFile(), false}};
}

std::string ValuesFileName(const std::filesystem::path* board_file) {
  if (!board_file) {
    return "vmacpi-default.values";
  }
  // FNV-1a over the path's bytes: boards with the same file name in different folders keep
  // different values.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Normalizing first makes "boards/./a.board" and "boards/a.board" hash alike and share one
  // values file.
  for (const char c : board_file->lexically_normal().string()) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  }
  std::string stem;
  // The stem has no extension, and any character outside letters, digits, '-' and '_' becomes '_',
  // so "my board.txt" gives "my_board".
  for (const char c : board_file->stem().string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    stem += plain ? c : '_';
  }
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "-%016llx.values", static_cast<unsigned long long>(hash));
  // The stem is cut to 64 characters; the suffix is always '-', 16 zero-padded hex digits and
  // ".values", 24 characters, well within its buffer.
  return "vmacpi-" + stem.substr(0, 64) + suffix;
}

}  // namespace vmacpi
