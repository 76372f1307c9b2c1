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
  std::uint32_t SetItem(std::uint32_t id, std::uint32_t value, std::uint32_t mode);
  std::uint32_t GetGroup(std::uint32_t group, void* buffer, std::uint32_t* capacity);
  std::uint32_t CallMethod(const void* entry_data, void* buffer, std::uint32_t* capacity);
  std::uint32_t GetItemBuffer(std::uint32_t id, void* buffer, std::uint32_t* capacity);
  std::uint32_t BoardInformation(void* buffer, std::uint32_t* capacity);

 private:
  std::mutex mutex_;
  std::unique_ptr<Backend> backend_;  // null before a successful AcpiInit
};

// The process's channel.
Channel& TheChannel();

}  // namespace vmacpi
