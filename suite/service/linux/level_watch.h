#pragma once
// Watches the files behind the level item for the service daemon.
//
// - inotify on the folder of every watched file, for every backend: the simulated board's
//   values file is replaced by a rename (IN_MOVED_TO), a plain file of a test tree is written
//   in place (IN_MODIFY, IN_CLOSE_WRITE), and a program's write to a sysfs attribute shows the
//   same way.
// - POLLPRI on sysfs attributes whose changes the kernel signals to pollers (the platform
//   profile, also when the firmware's own hot key or another program changes it). A plain file
//   never signals POLLPRI, so the inotify watch is the fallback that makes test trees work;
//   on sysfs both may report one change, and the daemon compares values anyway.
#include <poll.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/linux/unique_fd.h"
#include "suite/vmacpi/backend.h"

namespace vemoservice {

struct InotifyEvent {
  int watch = 0;
  std::uint32_t mask = 0;
  std::string name;
};
// The events in a buffer that read() filled from an inotify descriptor; an event that runs
// past the end of the bytes ends the list.
std::vector<InotifyEvent> ParseInotifyEvents(std::string_view bytes);

class LevelWatch {
 public:
  // Opens the watches; what cannot be watched is said in notes. False when nothing at all
  // can be watched.
  bool Open(const std::vector<vmacpi::ValueWatch>& watches, std::vector<std::string>& notes);
  // Appends its descriptors to a poll set, FdCount() of them.
  void AddTo(std::vector<pollfd>& fds) const;
  std::size_t FdCount() const;
  // Takes the poll results of its descriptors (in the order of AddTo); true when a watched
  // file may have changed.
  bool Handle(const pollfd* fds, std::vector<std::string>& notes);

 private:
  bool DrainInotify();

  platform::UniqueFd inotify_;
  std::map<int, std::set<std::string>> names_;    // watch descriptor -> watched file names
  std::vector<platform::UniqueFd> kernel_files_;  // polled for POLLPRI
};

}  // namespace vemoservice
