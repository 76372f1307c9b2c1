#include "suite/service/linux/level_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vemoservice {
namespace {

constexpr std::uint32_t kFolderEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE;

// Reads what the descriptor holds from the start, to learn nothing but to re-arm POLLPRI:
// sysfs signals a change to pollers once per read. False when it cannot be read any more.
bool Rearm(int fd) {
  char bytes[4096];
  if (lseek(fd, 0, SEEK_SET) != 0) {
    return false;
  }
  ssize_t n;
  do {
    n = read(fd, bytes, sizeof bytes);
  } while (n > 0 || (n < 0 && errno == EINTR));
  return n == 0;
}

}  // namespace

std::vector<InotifyEvent> ParseInotifyEvents(std::string_view bytes) {
  std::vector<InotifyEvent> events;
  std::size_t offset = 0;
  while (bytes.size() - offset >= sizeof(inotify_event)) {
    inotify_event header;
    std::memcpy(&header, bytes.data() + offset, sizeof header);
    offset += sizeof header;
    if (header.len > bytes.size() - offset) {
      break;
    }
    const std::string_view name = bytes.substr(offset, header.len);
    offset += header.len;
    events.push_back({header.wd, header.mask, std::string(name.substr(0, name.find('\0')))});
  }
  return events;
}

bool LevelWatch::Open(const std::vector<vmacpi::ValueWatch>& watches,
                      std::vector<std::string>& notes) {
  inotify_ = platform::UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify_) {
    notes.push_back(std::string("inotify cannot be used: ") + std::strerror(errno));
  }
  bool any = false;
  for (const vmacpi::ValueWatch& watch : watches) {
    const std::filesystem::path folder = watch.file.parent_path();
    const int descriptor =
        inotify_ ? inotify_add_watch(inotify_.get(), folder.c_str(), kFolderEvents) : -1;
    if (descriptor >= 0) {
      names_[descriptor].insert(watch.file.filename().string());
      any = true;
    } else if (inotify_) {
      notes.push_back(folder.string() + " cannot be watched: " + std::strerror(errno));
    }
    if (watch.kernel_notifies) {
      platform::UniqueFd file(open(watch.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
      if (file && Rearm(file.get())) {
        kernel_files_.push_back(std::move(file));
        any = true;
      } else {
        notes.push_back(watch.file.string() + " cannot be polled for changes");
      }
    }
  }
  return any;
}

std::size_t LevelWatch::FdCount() const {
  return 1 + kernel_files_.size();
}

void LevelWatch::AddTo(std::vector<pollfd>& fds) const {
  fds.push_back({inotify_ ? inotify_.get() : -1, POLLIN, 0});
  for (const platform::UniqueFd& file : kernel_files_) {
    fds.push_back({file ? file.get() : -1, POLLPRI, 0});
  }
}

bool LevelWatch::Handle(const pollfd* fds, std::vector<std::string>& notes) {
  bool changed = false;
  if (fds[0].revents & POLLIN) {
    changed = DrainInotify() || changed;
  }
  for (std::size_t i = 0; i < kernel_files_.size(); ++i) {
    if (fds[1 + i].revents & (POLLPRI | POLLERR)) {
      changed = true;
      if (!Rearm(kernel_files_[i].get())) {
        // The attribute went away (its driver was unloaded): poll it no more.
        notes.push_back("a polled file went away; only inotify watches it now");
        kernel_files_[i].reset();
      }
    }
  }
  return changed;
}

bool LevelWatch::DrainInotify() {
  bool relevant = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(inotify_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return relevant;
    }
    for (const InotifyEvent& event :
         ParseInotifyEvents(std::string_view(buffer, static_cast<std::size_t>(n)))) {
      const auto it = names_.find(event.watch);
      if ((event.mask & IN_Q_OVERFLOW) ||
          (it != names_.end() && it->second.count(event.name) != 0)) {
        relevant = true;
      }
    }
  }
}

}  // namespace vemoservice
