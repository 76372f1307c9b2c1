/*
 * Implements the channel's operations over the backend that Init opens. Each call takes mutex_ and
 * finds the item or group in the backend's board. It then either asks the backend for a value, or
 * copies an argument list built from the board into the caller's buffer. While no backend is open,
 * every operation returns 0. A write is recorded before the backend is asked, and the record is
 * forgotten unless the backend completes the write.
 */
#include "suite/vmacpi/channel.h"

#include <cstring>
#include <string>
#include <vector>

#include "biositems/acpi_channel.h"
#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"
#include "suite/vmacpi/argument_list.h"
#include "suite/vmacpi/description.h"
#include "suite/vmacpi/settings.h"
#include "suite/vmacpi/write_record.h"

namespace vmacpi {

std::uint32_t Channel::Init() {
  std::vector<std::string> problems;
  // The backend is opened before the lock is taken. A failed open still replaces backend_, with
  // null.
  std::unique_ptr<Backend> backend = OpenBackend(ReadSettings(), problems);
  for (const std::string& problem : problems) {
    platform::OutputDebugStringW(platform::Utf8ToWide("vmacpi: " + problem).c_str());
  }
  std::lock_guard lock(mutex_);
  backend_ = std::move(backend);
  return backend_ ? 1 : 0;
}

std::uint32_t Channel::GetItem(std::uint32_t id, std::uint32_t* value, std::uint32_t* positions) {
  std::lock_guard lock(mutex_);
  const BoardItem* item = backend_ ? backend_->board().FindItem(id) : nullptr;
  if (!item || !value) {
    return 0;
  }
  // A nullopt from the backend fails the call and leaves *value unchanged.
  const std::optional<std::uint32_t> current = backend_->GetValue(*item);
  if (!current) {
    return 0;
  }
  *value = *current;
  // positions is optional: AcpiGetItem passes null.
  if (positions) {
    *positions = item->Positions();
  }
  return 1;
}

std::uint32_t Channel::SetItem(std::uint32_t id, std::uint32_t value, std::uint32_t mode) {
  std::lock_guard lock(mutex_);
  const BoardItem* item = backend_ ? backend_->board().FindItem(id) : nullptr;
  // Only ACPI_SET_KEEP is accepted, and the value must be below Positions(). For example, a
  // boolean item takes 0 or 1.
  if (!item || mode != ACPI_SET_KEEP || value >= item->Positions()) {
    return 0;
  }
  const WriteRecord record = NewWriteRecord(id, value);
  std::string problem;
  // If the record cannot be kept, the backend is never asked.
  if (!KeepWriteRecord(record, problem)) {
    platform::OutputDebugStringW(
        platform::Utf8ToWide("vmacpi: the value is not written: " + problem).c_str());
    return 0;
  }
  const WriteResult result = backend_->SetValue(*item, value);
  // A denied or failed write drops its record, so only completed writes stay recorded.
  if (result != WriteResult::Done) {
    ForgetWriteRecord(record);
  }
  switch (result) {
    case WriteResult::Done:
      return 1;
    case WriteResult::Denied:
      return ACPI_SET_DENIED;
    case WriteResult::Failed:
      break;
  }
  return 0;
}

std::uint32_t Channel::GetGroup(std::uint32_t group, void* buffer, std::uint32_t* capacity) {
  std::lock_guard lock(mutex_);
  const BoardGroup* found = backend_ ? backend_->board().FindGroup(group) : nullptr;
  return found && CopyList(GroupList(*found), buffer, capacity) ? 1 : 0;
}

std::uint32_t Channel::CallMethod(const void* entry_data, void* buffer, std::uint32_t* capacity) {
  if (!entry_data) {
    return 0;
  }
  // The entry data holds a reference as GroupList wrote it: the group in the high 16 bits and the
  // index in the low 16. For example, 0x000F0002 is the third item of group 15.
  const std::uint32_t reference = ReadInteger(entry_data);
  const std::uint32_t index = reference & 0xFFFFu;
  std::lock_guard lock(mutex_);
  const BoardGroup* group = backend_ ? backend_->board().FindGroup(reference >> 16) : nullptr;
  if (!group || index >= group->items.size()) {
    return 0;
  }
  return CopyList(ItemDescription(group->items[index], index), buffer, capacity) ? 1 : 0;
}

std::uint32_t Channel::GetItemBuffer(std::uint32_t id, void* buffer, std::uint32_t* capacity) {
  std::lock_guard lock(mutex_);
  if (!backend_) {
    return 0;
  }
  // The search runs in board order. The first entry with the id answers, with its index counted
  // within its own group.
  for (const BoardGroup& group : backend_->board().groups) {
    for (std::uint32_t index = 0; index < group.items.size(); ++index) {
      if (group.items[index].id == id) {
        return CopyList(ItemDescription(group.items[index], index), buffer, capacity) ? 1 : 0;
      }
    }
  }
  return 0;
}

std::uint32_t Channel::BoardInformation(void* buffer, std::uint32_t* capacity) {
  std::lock_guard lock(mutex_);
  return backend_ && CopyList(vmacpi::BoardInformation(backend_->board()), buffer, capacity) ? 1
                                                                                             : 0;
}

std::uint32_t Channel::ItemName(std::uint32_t id, char* buffer, std::uint32_t* capacity) {
  std::lock_guard lock(mutex_);
  const BoardItem* item = backend_ ? backend_->board().FindItem(id) : nullptr;
  if (!item || item->name.empty() || !capacity) {
    return 0;
  }
  // needed counts the terminating NUL. Without a buffer, or with too small a capacity, *capacity
  // receives that size and 0 is returned, so the caller can ask again. For example, "Mode" needs
  // 5.
  const std::size_t needed = item->name.size() + 1;
  if (!buffer || *capacity < needed) {
    *capacity = static_cast<std::uint32_t>(needed);
    return 0;
  }
  std::memcpy(buffer, item->name.c_str(), needed);
  *capacity = static_cast<std::uint32_t>(needed);
  return 1;
}

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

}  // namespace vmacpi
