#pragma once
// Where the channel's items come from and where their values are kept: the simulated board
// (simulated_backend.h) or the machine's own firmware settings in sysfs (sysfs_backend.h),
// chosen by the "Backend" setting (settings.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "suite/vmacpi/board.h"

namespace vmacpi {

// The outcome of a write. Denied means the operating system refused it for want of rights
// (EACCES, EPERM): the caller may say that more rights would help.
enum class WriteResult { Done, Failed, Denied };

// A file whose contents change when an item's value changes, for watchers such as the service
// daemon. kernel_notifies: a sysfs attribute whose changes the kernel signals with POLLPRI.
struct ValueWatch {
  std::filesystem::path file;
  bool kernel_notifies = false;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // The groups and items the backend offers.
  virtual const Board& board() const = 0;
  // The item's current value (entries that share an id share it); nullopt when it cannot be
  // read or is none of the item's positions.
  virtual std::optional<std::uint32_t> GetValue(const BoardItem& item) = 0;
  // Keeps a value that is one of the item's positions. Either the whole value is kept or
  // nothing changes.
  virtual WriteResult SetValue(const BoardItem& item, std::uint32_t value) = 0;
  // The files to watch for changes of the item's value.
  virtual std::vector<ValueWatch> Watches(const BoardItem& item) const = 0;
};

}  // namespace vmacpi
