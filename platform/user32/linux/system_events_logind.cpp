/*
 * Watches logind's sleep, shutdown and session-removal signals on the system bus and turns them
 * into SystemEvent deliveries. Start opens the bus and a stop eventfd once, then hands the bus to
 * a thread running Run, and from then on only that thread touches it. Run builds a Watcher, which
 * subscribes to the three Manager signals and takes a delay inhibitor, and then Watch serves the
 * bus until the bus fails or the eventfd is written. Even after the bus fails, Run keeps waiting
 * on the eventfd, so the destructor's write-then-join always finishes.
 */
#include "platform/user32/linux/system_events_logind.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/core/service_slot.h"

namespace platform {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

struct BusUnref {
  // Flushes queued messages, closes the connection and drops the reference, so a Bus leaving scope
  // ends the connection.
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// Takes a malloc'd string from sd-login, copies it and frees it; null becomes an empty string.
std::string TakeString(char* text) {
  std::string result = text ? text : "";
  std::free(text);
  return result;
}

// What one watcher keeps while it runs.
class Watcher {
 public:
  // deliver is the source's own deliver_ member, held by reference; the Watcher lives on Run's
  // stack, so the member outlives it.
  Watcher(sd_bus* bus, std::function<void(SystemEvent)>& deliver)
      : bus_(bus), deliver_(deliver), session_(LogindEventSource::OwnSessionId()) {}

  bool Subscribe() {
    // The && chain stops at the first failed match; slots already made stay in slots_ until the
    // watcher goes.
    return Match("PrepareForSleep", &Dispatch<&Watcher::OnPrepareForSleep>) &&
           Match("PrepareForShutdown", &Dispatch<&Watcher::OnPrepareForShutdown>) &&
           Match("SessionRemoved", &Dispatch<&Watcher::OnSessionRemoved>);
  }

  // A delay lock: logind waits for the program before sleeping or shutting down.
  void TakeInhibitor() {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    // With mode "delay", Inhibit answers with a file descriptor, and the lock lasts while a
    // descriptor for it stays open.
    if (sd_bus_call_method(bus_, kLogind, kManagerPath, kManager, "Inhibit", &error, &reply, "ssss",
                           "sleep:shutdown", "Skyramp",
                           "Puts the companion case into its sleep or closed state first",
                           "delay") >= 0) {
      int fd = -1;
      if (sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0) {
        // The descriptor read from the reply belongs to the message and goes with the unref below,
        // so a close-on-exec duplicate numbered 3 or above is kept instead; it replaces any lock
        // already held.
        inhibitor_.reset(fcntl(fd, F_DUPFD_CLOEXEC, 3));
      }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  }

 private:
  using Handler = int (Watcher::*)(sd_bus_message*);

  // Adapts a member function to the plain C callback sd-bus wants; the Watcher comes back through
  // the userdata pointer that Match registers.
  template <Handler handler>
  static int Dispatch(sd_bus_message* message, void* self, sd_bus_error*) {
    return (static_cast<Watcher*>(self)->*handler)(message);
  }

  bool Match(const char* member, sd_bus_message_handler_t callback) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_, &slot, kLogind, kManagerPath, kManager, member, callback, this) <
        0) {
      return false;
    }
    slots_.emplace_back(slot);
    return true;
  }

  int OnPrepareForSleep(sd_bus_message* message) {
    int starting = 0;
    if (sd_bus_message_read(message, "b", &starting) < 0) {
      return 0;
    }
    // Delivery returns only after the windows have handled it, and only then is the lock dropped
    // so logind may sleep; after waking, a new lock is taken before Resumed so the next sleep is
    // delayed as well.
    if (starting) {
      deliver_(SystemEvent::Suspending);
      inhibitor_.reset();
    } else {
      TakeInhibitor();
      deliver_(SystemEvent::Resumed);
    }
    return 0;
  }

  int OnPrepareForShutdown(sd_bus_message* message) {
    int starting = 0;
    if (sd_bus_message_read(message, "b", &starting) < 0 || !starting) {
      return 0;  // a shutdown called off
    }
    // The session end is reported before the lock is released, so logind waits for the windows.
    EndSession();
    inhibitor_.reset();
    return 0;
  }

  int OnSessionRemoved(sd_bus_message* message) {
    const char* id = nullptr;
    const char* path = nullptr;
    // The signal carries the session id and its object path; an empty own id never matches, so a
    // program without a known session ignores every removal.
    if (sd_bus_message_read(message, "so", &id, &path) >= 0 && id && !session_.empty() &&
        session_ == id) {
      EndSession();
    }
    return 0;
  }

  void EndSession() {
    // Shutdown and removal can both arrive, but SessionEnding goes out only for the first of them.
    if (!session_ended_) {
      session_ended_ = true;
      deliver_(SystemEvent::SessionEnding);
    }
  }

  sd_bus* bus_;
  std::function<void(SystemEvent)>& deliver_;
  std::string session_;
  bool session_ended_ = false;
  std::vector<Slot> slots_;
  UniqueFd inhibitor_;
};

}  // namespace

LogindEventSource::~LogindEventSource() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
}

void LogindEventSource::Start(std::function<void(SystemEvent)> deliver) {
  // Later calls do nothing, even when this one failed and made no thread; their deliver is
  // dropped.
  std::call_once(started_, [&] {
    // Without a system bus there is nothing to watch, and no thread is made.
    sd_bus* opened = nullptr;
    if (sd_bus_open_system(&opened) < 0) {
      return;
    }
    Bus bus(opened);
    // If the eventfd cannot be made, returning lets Bus close the bus.
    stop_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_) {
      return;
    }
    deliver_ = std::move(deliver);
    // From here on only the watcher thread uses the bus.
    thread_ = std::thread(&LogindEventSource::Run, this, bus.release());
  });
}

// pid 0 asks for the calling process's own session, which fails outside one; then the environment;
// then the user's primary graphical session.
std::string LogindEventSource::OwnSessionId() {
  char* session = nullptr;
  if (sd_pid_get_session(0, &session) >= 0) {
    return TakeString(session);
  }
  if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) {
    return id;
  }
  if (sd_uid_get_display(getuid(), &session) >= 0) {
    return TakeString(session);
  }
  return {};
}

void LogindEventSource::Run(sd_bus* opened) {
  const Bus bus(opened);
  Watcher watcher(bus.get(), deliver_);
  if (watcher.Subscribe()) {
    watcher.TakeInhibitor();
    Watch(bus.get());
  }
  // Nothing more to watch: the thread waits to be ended, as the owner expects to join it.
  pollfd stop{stop_.get(), POLLIN, 0};
  // Loops only on EINTR; any event on the eventfd or any other poll error ends the thread.
  while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
  }
}

void LogindEventSource::Watch(sd_bus* bus) {
  for (;;) {
    int processed = 0;
    // Each call handles one piece of work and returns positive while more may be pending, so the
    // bus is drained before the thread waits.
    while ((processed = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (processed < 0) {
      return;  // the bus went away
    }
    const int bus_fd = sd_bus_get_fd(bus);
    const int events = sd_bus_get_events(bus);
    if (bus_fd < 0 || events < 0) {
      return;
    }
    // The deadline is absolute CLOCK_MONOTONIC microseconds, and UINT64_MAX means none; the
    // remainder is rounded up to milliseconds, e.g. 500 us left gives (500+999)/1000 = 1 ms, and a
    // passed deadline gives 0.
    std::uint64_t timeout_us = UINT64_MAX;
    sd_bus_get_timeout(bus, &timeout_us);
    int timeout_ms = -1;
    if (timeout_us != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                   static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
      timeout_ms = timeout_us <= now_us ? 0 : static_cast<int>((timeout_us - now_us + 999) / 1000);
    }
    pollfd fds[2] = {{bus_fd, static_cast<short>(events), 0}, {stop_.get(), POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
      return;
    }
    // The eventfd is never read, so it stays readable and Run's final poll returns at once.
    if (fds[1].revents != 0) {
      return;
    }
  }
}

PLATFORM_DEFINE_SERVICE(SystemEventSource, SystemEventSource, LogindEventSource)

}  // namespace platform
