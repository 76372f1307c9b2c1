/*
 * Runs a throwaway D-Bus daemon and a fake logind service on it for watcher tests. PrivateBus
 * makes a temporary folder, starts dbus-daemon with its socket there and keeps the address the
 * daemon prints; its destructor kills the daemon and deletes the folder. FakeLogind connects with
 * sd_bus_open_system, exports the Manager interface at kPath, claims the login1 name and then
 * hands the connection to a thread running Serve. After Start, bus work goes through that thread:
 * the Emit methods queue a job with OnBusThread and block until it has run, and the eventfd wake_
 * cuts Serve's poll short. mutex_ guards jobs_, stopping_, inhibits_ and lock_ends_.
 */
#include "tests/platform/user32/fake_logind.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>

namespace sysevents::testing {
namespace {

constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

}  // namespace

PrivateBus::PrivateBus() {
  // mkdtemp replaces the XXXXXX in place; if it fails, folder_ stays empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-bus-XXXXXX").string();
  if (mkdtemp(pattern.data())) {
    folder_ = pattern;
  }
}

PrivateBus::~PrivateBus() {
  daemon_.Kill();
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

bool PrivateBus::Start(std::string* reason) {
  const std::string program = "/usr/bin/dbus-daemon";
  if (!std::filesystem::exists(program)) {
    *reason = "dbus-daemon is not installed";
    return false;
  }
  // --nofork keeps the daemon as the child that Kill stops, and --print-address=1 writes its
  // address to standard output, where ReadLine picks it up.
  if (!daemon_.Start({program, "--session", "--nofork", "--nopidfile",
                      "--address=unix:path=" + folder_ + "/bus", "--print-address=1"})) {
    *reason = "dbus-daemon did not start";
    return false;
  }
  const auto line = daemon_.ReadLine(std::chrono::seconds(10));
  if (!line || line->empty()) {
    *reason = "dbus-daemon printed no address";
    return false;
  }
  address_ = *line;
  return true;
}

FakeLogind::~FakeLogind() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock before the wake, so Serve sees it at its next check and returns.
      stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
  sd_bus_slot_unref(slot_);
  sd_bus_flush_close_unref(bus_);
}

bool FakeLogind::Start() {
  if (sd_bus_open_system(&bus_) < 0) {
    return false;
  }
  // Static so the table outlives the object registration made with it.
  static const sd_bus_vtable kManagerTable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogind::OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
      SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
      SD_BUS_SIGNAL("SessionRemoved", "so", 0),
      SD_BUS_VTABLE_END};
  if (sd_bus_add_object_vtable(bus_, &slot_, kPath, kManager, kManagerTable, this) < 0 ||
      sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0) {
    return false;
  }
  // Each write adds to the eventfd counter, so several wakes are cleared by one read in Serve.
  wake_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  thread_ = std::thread(&FakeLogind::Serve, this);
  return true;
}

int FakeLogind::OnInhibit(sd_bus_message* message, void* self_pointer, sd_bus_error*) {
  auto& self = *static_cast<FakeLogind*>(self_pointer);
  const char* what = nullptr;
  const char* who = nullptr;
  const char* why = nullptr;
  const char* mode = nullptr;
  if (sd_bus_message_read(message, "ssss", &what, &who, &why, &mode) < 0) {
    return -EINVAL;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return -errno;
  }
  platform::UniqueFd read_end(ends[0]);
  platform::UniqueFd write_end(ends[1]);
  {
    std::lock_guard lock(self.mutex_);
    // what, who and mode are joined by single spaces; why is not recorded.
    self.inhibits_.push_back(std::string(what) + " " + who + " " + mode);
    self.lock_ends_.push_back(std::move(read_end));
  }
  return sd_bus_reply_method_return(message, "h", write_end.get());  // the reply holds a copy
}

void FakeLogind::OnBusThread(const std::function<void(sd_bus*)>& job) {
  std::promise<void> done;
  // job, wrapped and done live in this frame; the wait at the end keeps them alive until the bus
  // thread has run wrapped.
  std::function<void(sd_bus*)> wrapped = [&](sd_bus* bus) {
    job(bus);
    // Flushing before done is set puts the signal on the socket before the caller resumes.
    sd_bus_flush(bus);
    done.set_value();
  };
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(&wrapped);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_.get(), &one, sizeof one);
  done.get_future().wait();
}

void FakeLogind::EmitPrepareForSleep(bool starting) {
  OnBusThread([&](sd_bus* bus) {
    sd_bus_emit_signal(bus, kPath, kManager, "PrepareForSleep", "b", starting ? 1 : 0);
  });
}

void FakeLogind::EmitPrepareForShutdown(bool starting) {
  OnBusThread([&](sd_bus* bus) {
    sd_bus_emit_signal(bus, kPath, kManager, "PrepareForShutdown", "b", starting ? 1 : 0);
  });
}

void FakeLogind::EmitSessionRemoved(const std::string& id) {
  OnBusThread([&](sd_bus* bus) {
    // For id "3" the path is /org/freedesktop/login1/session/_3.
    const std::string path = "/org/freedesktop/login1/session/_" + id;
    sd_bus_emit_signal(bus, kPath, kManager, "SessionRemoved", "so", id.c_str(), path.c_str());
  });
}

std::vector<std::string> FakeLogind::inhibits() const {
  std::lock_guard lock(mutex_);
  return inhibits_;
}

bool FakeLogind::Held(std::size_t index) const {
  std::lock_guard lock(mutex_);
  if (index >= lock_ends_.size()) {
    return false;
  }
  pollfd fd{lock_ends_[index].get(), POLLIN, 0};
  return poll(&fd, 1, 0) == 0;  // no hang-up yet: a write end is still open
}

void FakeLogind::Serve() {
  for (;;) {
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
    std::vector<std::function<void(sd_bus*)>*> jobs;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      // Takes every queued job and leaves jobs_ empty, so the jobs run without holding the lock.
      jobs.swap(jobs_);
    }
    for (auto* job : jobs) {
      (*job)(bus_);
    }
    if (!jobs.empty()) {
      // Skips the poll after running jobs, so bus work they caused is processed at once.
      continue;
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                     {wake_.get(), POLLIN, 0}};
    poll(fds, 2, 100);
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      // Reading clears the counter, so the next poll does not return at once.
      [[maybe_unused]] const ssize_t got = read(wake_.get(), &count, sizeof count);
    }
  }
}

}  // namespace sysevents::testing
