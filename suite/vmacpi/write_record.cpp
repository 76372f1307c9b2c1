/*
 * Keeps, reads and removes the one-line note of the channel's last write. NewWriteRecord stamps
 * the process id and tick count, KeepWriteRecord writes FormatWriteRecord's line to the file that
 * WriteRecordFile names, and ForgetWriteRecord deletes that file only while it still holds the
 * same record. ReadWriteRecord reads the file and hands it to ParseWriteRecord, whose helpers
 * consume the line from left to right, so any deviation from the format gives nullopt.
 */
#include "suite/vmacpi/write_record.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "platform/kernel32/clock.h"
#include "platform/kernel32/runtime_folder.h"
#include "platform/kernel32/small_files.h"
#include "platform/user32/window.h"

namespace vmacpi {
namespace {

// Reads "<key><number>" from the front of text; the number ends at a space, a newline or the
// end of the text.
bool TakeField(std::string_view& text, std::string_view key, int base, std::uint32_t& value) {
  if (!text.starts_with(key)) {
    return false;
  }
  text.remove_prefix(key.size());
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars takes no sign, blank or "0x" prefix, which is why the id key ends in "0x". A number
  // above 32 bits, such as pid=4294967296, fails as out of range.
  const auto [stop, error] = std::from_chars(begin, end, value, base);
  if (error != std::errc() || stop == begin) {
    return false;
  }
  // The text now starts at the separator after the digits, ready for TakeSpace.
  text.remove_prefix(static_cast<std::size_t>(stop - begin));
  return true;
}

// Exactly one space is taken, so two spaces between fields make the parse fail.
bool TakeSpace(std::string_view& text) {
  if (!text.starts_with(' ')) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<std::filesystem::path> WriteRecordFile(std::string* problem) {
  const std::optional<std::filesystem::path> folder = platform::RuntimeFolder(problem);
  return folder ? std::optional(*folder / "vmacpi-last-write") : std::nullopt;
}

WriteRecord NewWriteRecord(std::uint32_t id, std::uint32_t value) {
  return {platform::GetCurrentProcessId(), id, value, platform::GetTickCount()};
}

bool KeepWriteRecord(const WriteRecord& record, std::string& problem) {
  const std::optional<std::filesystem::path> file = WriteRecordFile(&problem);
  if (!file) {
    return false;
  }
  platform::WriteFileAtomically(*file, FormatWriteRecord(record));
  return true;
}

void ForgetWriteRecord(const WriteRecord& record) {
  const std::optional<std::filesystem::path> file = WriteRecordFile();
  // The defaulted == compares all four fields. If another write, with a different pid or tick, has
  // replaced the file, it is left in place.
  if (file && ReadWriteRecord() == record) {
    std::error_code error;
    std::filesystem::remove(*file, error);
  }
}

std::optional<WriteRecord> ReadWriteRecord() {
  const std::optional<std::filesystem::path> file = WriteRecordFile();
  // Without a usable folder nothing is read and the result is nullopt.
  const auto text = file ? platform::ReadFileLimited(*file, kMaxWriteRecordBytes) : std::nullopt;
  return text ? ParseWriteRecord(*text) : std::nullopt;
}

std::string FormatWriteRecord(const WriteRecord& record) {
  // The longest line is 62 characters: 10-digit pid, value and tick, an 8-digit id and the
  // newline. With the NUL it fits in 96.
  char line[96];
  // %08X pads the id to eight upper-case hex digits, for example 0x0F080001.
  std::snprintf(line, sizeof line, "pid=%u id=0x%08X value=%u tick=%u\n",
                static_cast<unsigned>(record.pid), static_cast<unsigned>(record.id),
                static_cast<unsigned>(record.value), static_cast<unsigned>(record.tick));
  return line;
}

std::optional<WriteRecord> ParseWriteRecord(std::string_view text) {
  // Only one newline is dropped, so text ending in "\n\n" is refused.
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  WriteRecord record;
  // The fields must appear in this order, and text.empty() refuses anything after the tick. For
  // example, "pid=1 id=0xf value=2 tick=3" parses, and from_chars accepts the lower-case hex.
  if (TakeField(text, "pid=", 10, record.pid) && TakeSpace(text) &&
      TakeField(text, "id=0x", 16, record.id) && TakeSpace(text) &&
      TakeField(text, "value=", 10, record.value) && TakeSpace(text) &&
      TakeField(text, "tick=", 10, record.tick) && text.empty()) {
    return record;
  }
  return std::nullopt;
}

}  // namespace vmacpi
