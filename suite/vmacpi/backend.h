#pragma once
// Where the channel's items come from and where their values are kept: the simulated board
// (simulated_backend.h), the machine's own firmware settings in sysfs (sysfs_backend.h) or the
// desktop's power-profile service (linux/ppd_backend.h), chosen by the "Backend" setting
// (settings.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

  // Changes a backend learns of by messages rather than through files (a bus service's
  // signals), for watchers such as the service daemon. WatchMessages subscribes to them (false
  // when the backend has none); then the watcher waits as NextWait says (a descriptor for
  // poll() with its events, or none, and a timeout in milliseconds, -1 for none) and calls
  // TakeMessages after every wait and after every other call of the backend, which may have
  // received messages while it waited for a reply. TakeMessages never blocks; it returns true
  // when a value may have changed. notes receive what a log should say.
  struct Wait {
    int fd = -1;
    short events = 0;
    int timeout_ms = -1;
  };
  virtual bool WatchMessages(std::vector<std::string>& /*notes*/) { return false; }
  virtual Wait NextWait() { return {}; }
  virtual bool TakeMessages(std::vector<std::string>& /*notes*/) { return false; }
};

}  // namespace vmacpi
