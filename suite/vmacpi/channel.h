#pragma once
// The channel's state behind the exported operations: the backend that AcpiInit opened. One
// lock serializes the operations of all threads of a process; processes that share a prefix
// share the values through the backend's files.
#include <cstdint>
#include <memory>
#include <mutex>

#include "suite/vmacpi/backend.h"

namespace vmacpi {

class Channel {
 public:
  // Reads the settings and opens the backend anew; 1 when it is ready. Problems go to the
  // debugger output.
  std::uint32_t Init();
  std::uint32_t GetItem(std::uint32_t id, std::uint32_t* value, std::uint32_t* positions);
  // 1 when the value was kept; ACPI_SET_DENIED when the system refused the write for want of
  // rights; 0 for every other failure. A write is noted first (write_record.h).
  std::uint32_t SetItem(std::uint32_t id, std::uint32_t value, std::uint32_t mode);
  std::uint32_t GetGroup(std::uint32_t group, void* buffer, std::uint32_t* capacity);
  std::uint32_t CallMethod(const void* entry_data, void* buffer, std::uint32_t* capacity);
  std::uint32_t GetItemBuffer(std::uint32_t id, void* buffer, std::uint32_t* capacity);
  std::uint32_t BoardInformation(void* buffer, std::uint32_t* capacity);
  // The item's name (UTF-8, NUL-terminated) for people; 0 for an unknown id or an item
  // without a name.
  std::uint32_t ItemName(std::uint32_t id, char* buffer, std::uint32_t* capacity);

 private:
  std::mutex mutex_;
  std::unique_ptr<Backend> backend_;  // null before a successful AcpiInit
};

// The process's channel.
Channel& TheChannel();

}  // namespace vmacpi
