#pragma once
// The record of the channel's last write. Before the channel writes a value it notes which
// process writes what into "vmacpi-last-write" in the user's runtime folder, so that a watcher
// of the values (the service daemon) can tell a change that a program made through the
// channel from a change made elsewhere (the firmware's own hot key, another tool). A write
// that fails removes the note again. The note is kept only in a runtime folder that may be
// used (platform/runtime_folder.h): where another user could write, the channel writes
// nothing at all.
//
// The file holds one line:  pid=1234 id=0x0F080001 value=2 tick=5678
// tick is the tick count (GetTickCount) when the write began.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vmacpi {

struct WriteRecord {
  std::uint32_t pid = 0;
  std::uint32_t id = 0;
  std::uint32_t value = 0;
  std::uint32_t tick = 0;

  friend bool operator==(const WriteRecord&, const WriteRecord&) = default;
};

// A record file larger than this is not read.
inline constexpr std::size_t kMaxWriteRecordBytes = 256;

// Nullopt, with the reason in problem, when the runtime folder may not be used.
std::optional<std::filesystem::path> WriteRecordFile(std::string* problem = nullptr);

// The record of a write this process is about to make.
WriteRecord NewWriteRecord(std::uint32_t id, std::uint32_t value);
// Keeps the record. False, with the reason in problem, when the runtime folder may not be
// used: the write must not be made. A record that cannot be written for another reason only
// means that a watcher may take the change for one made elsewhere.
bool KeepWriteRecord(const WriteRecord& record, std::string& problem);
// Removes the record unless another write has replaced it since.
void ForgetWriteRecord(const WriteRecord& record);
std::optional<WriteRecord> ReadWriteRecord();

std::string FormatWriteRecord(const WriteRecord& record);
// Nullopt unless the text is exactly one record line (the final newline may be missing).
std::optional<WriteRecord> ParseWriteRecord(std::string_view text);

}  // namespace vmacpi
