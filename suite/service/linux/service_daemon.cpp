/*
 * Runs the daemon's Linux side. Start checks the socket's folder, takes an exclusive flock on the
 * lock file, opens the backend and watches its level item, then binds and listens on the socket.
 * Run loops on one poll over the wake eventfd, the listener, the backend's message descriptor, the
 * level watch descriptors and one descriptor per client. Each round drops overdue connections,
 * hands watch events and backend messages to ServiceLogic, lets it check the level, reopens a
 * backend that has no level item when due, serves ready connections and accepts new ones. Run does
 * nothing unless Start reached listening.
 */
#include "suite/service/linux/service_daemon.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel32/clock.h"
#include "platform/kernel32/runtime_folder.h"

namespace vemoservice {

// When eventfd fails, wake_ is left empty and Start reports it.
ServiceDaemon::ServiceDaemon(std::filesystem::path socket, Log log)
    : socket_(std::move(socket)),
      logic_(std::move(log)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// Each connection is handed to logic_.Remove before the vector frees it.
ServiceDaemon::~ServiceDaemon() {
  for (const auto& connection : connections_) {
    logic_.Remove(*connection);
  }
  connections_.clear();
  // The socket file is unlinked only when this daemon bound it, so a daemon that returned
  // AlreadyRunning leaves the other daemon's socket in place.
  if (listening_) {
    listener_.reset();
    unlink(socket_.c_str());
  }
}

ServiceDaemon::StartResult ServiceDaemon::Start(std::unique_ptr<vmacpi::Backend> backend) {
  if (const auto problem = platform::PrivateFolderProblem(socket_.parent_path())) {
    Say("the socket's folder may not be used: " + *problem);
    return StartResult::Failed;
  }
  const std::filesystem::path lock_file = ServiceLockPath(socket_);
  lock_ =
      platform::UniqueFd(open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock_) {
    Say(lock_file.string() + " cannot be opened: " + std::strerror(errno));
    return StartResult::Failed;
  }
  // With LOCK_NB this returns at once when another process holds the lock. The lock lasts as long
  // as lock_ stays open, which is the daemon's lifetime.
  if (flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    Say("another vmsyssvr serves " + socket_.string());
    return StartResult::AlreadyRunning;
  }
  if (!wake_) {
    Say(std::string("eventfd: ") + std::strerror(errno));
    return StartResult::Failed;
  }

  // The first reopen is due kReopenMs after start, for example 2000 ms after the tick taken here.
  Watch(logic_.Open(std::move(backend)));
  next_reopen_ = platform::GetTickCount() + kReopenMs;

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_.string();
  // path.size() + 1 bytes are copied with the NUL, so the path must be shorter than sun_path.
  if (path.size() >= sizeof address.sun_path) {
    Say(path + ": the path is too long for a socket");
    return StartResult::Failed;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // bind fails while a file exists at the path, so the old socket must go first.
  unlink(path.c_str());  // a socket left behind; the lock says no daemon uses it
  listener_ = platform::UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // chmod to 0600 right after bind limits connecting to the owner. If any step fails, the listener
  // is closed and the file removed, so no half-made socket stays behind.
  if (!listener_ ||
      bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(listener_.get(), 16) != 0) {
    Say(path + " cannot be listened on: " + std::strerror(errno));
    listener_.reset();
    unlink(path.c_str());
    return StartResult::Failed;
  }
  listening_ = true;
  Say("listening on " + path);
  return StartResult::Started;
}

// The watch is opened only when there are files to watch, and watching_ records whether it worked.
// Backend messages are watched only when logic_ holds a level item. All notes are logged together
// at the end.
void ServiceDaemon::Watch(const std::vector<vmacpi::ValueWatch>& watches) {
  std::vector<std::string> notes;
  if (!watches.empty()) {
    watching_ = watch_.Open(watches, notes);
    for (const vmacpi::ValueWatch& watch : watches) {
      notes.push_back("watching " + watch.file.string() +
                      (watch.kernel_notifies ? " (POLLPRI and inotify)" : " (inotify)"));
    }
  }
  if (logic_.has_level()) {
    messages_ = logic_.backend()->WatchMessages(notes);
  }
  for (const std::string& note : notes) {
    Say(note);
  }
}

// Takes the smallest of the backend's wait, the time to the next reopen and the platform-clock
// deadlines. Example: messages_ with wait.timeout_ms 3000, no level item and a reopen due in 800
// ms gives 800. A registration deadline 2000 ms away is capped to 500, so the result is 500.
int ServiceDaemon::PollTimeout(const vmacpi::Backend::Wait& wait, platform::DWORD now) const {
  int timeout = messages_ ? wait.timeout_ms : -1;
  if (!logic_.has_level() && reopen_) {
    // The unsigned difference is cast to signed so that a wrapped tick count still works:
    // next_reopen_ 5 at tick 0xFFFFFFFE gives 7. An overdue reopen goes negative and is clamped to
    // 0.
    const auto left = static_cast<std::int32_t>(next_reopen_ - platform::GetTickCount());
    const int until_reopen = std::clamp<std::int32_t>(left, 0, kReopenMs);
    timeout = timeout < 0 ? until_reopen : std::min(timeout, until_reopen);
  }
  // The times that run on the platform clock: a registration awaited, a pause in accepting.
  // The wait is cut short, so that a test's fake clock is looked at again soon after it moves.
  constexpr platform::DWORD kLongestTimedWaitMs = 500;
  std::optional<platform::DWORD> timed = logic_.NextDeadline(now);
  // While accepting is paused, the end of the pause also bounds the wait. A deadline already
  // reached becomes 1 ms through the clamp below.
  if (pause_.Paused(now)) {
    timed = std::min(timed.value_or(pause_.Remaining(now)), pause_.Remaining(now));
  }
  if (timed) {
    const int capped =
        static_cast<int>(std::clamp<platform::DWORD>(*timed, 1, kLongestTimedWaitMs));
    timeout = timeout < 0 ? capped : std::min(timeout, capped);
  }
  return timeout;
}

// The next attempt is scheduled before reopen_ is called, so a failing or empty reopen waits
// another kReopenMs. A backend without a level item is dropped.
void ServiceDaemon::ReopenWhenDue() {
  if (logic_.has_level() || !reopen_ ||
      static_cast<std::int32_t>(platform::GetTickCount() - next_reopen_) < 0) {
    return;
  }
  next_reopen_ = platform::GetTickCount() + kReopenMs;
  std::unique_ptr<vmacpi::Backend> backend = reopen_();
  if (!backend || !FindLevelItem(backend->board())) {
    return;
  }
  Say("a level item appeared: " + backend->board().name);
  Watch(logic_.Open(std::move(backend)));
}

// Writing an eventfd is async-signal-safe. Its counter stays nonzero until read, so poll sees it
// even when Run was not yet in poll. A failed write is ignored.
void ServiceDaemon::Stop() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = write(wake_.get(), &one, sizeof one);
}

void ServiceDaemon::Run() {
  if (!listening_) {
    return;
  }
  std::vector<pollfd> fds;
  for (;;) {
    platform::DWORD now = platform::GetTickCount();
    // Walking backward keeps the indexes still to visit valid after an erase.
    for (std::size_t i = connections_.size(); i-- > 0;) {
      if (logic_.Overdue(*connections_[i], now)) {
        logic_.Remove(*connections_[i]);
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    const bool accepting = !pause_.Paused(now);
    fds.clear();
    fds.push_back({wake_.get(), POLLIN, 0});
    // While paused the listener is left out (poll skips a negative descriptor): it stays ready
    // and would end every wait at once.
    fds.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
    const vmacpi::Backend::Wait wait =
        messages_ ? logic_.backend()->NextWait() : vmacpi::Backend::Wait{};
    fds.push_back({wait.fd, wait.events, 0});
    // These offsets map revents back to the watch and the connections. connections_ does not
    // change between building fds and reading them.
    const std::size_t watch_begin = fds.size();
    watch_.AddTo(fds);
    const std::size_t connections_begin = fds.size();
    for (const auto& connection : connections_) {
      fds.push_back({connection->fd.get(), POLLIN, 0});
    }
    // EINTR, for example from the stop signal, restarts the round. The eventfd written by the
    // handler is then seen at fds[0].
    if (poll(fds.data(), fds.size(), PollTimeout(wait, now)) < 0) {
      if (errno == EINTR) {
        continue;
      }
      Say(std::string("poll: ") + std::strerror(errno));
      return;
    }
    // The wake descriptor ends Run before anything else in this round is handled. The eventfd is
    // never read, so it stays readable.
    if (fds[0].revents) {
      return;
    }
    now = platform::GetTickCount();
    std::vector<std::string> notes;
    bool changed = watch_.Handle(fds.data() + watch_begin, notes);
    // Also without an event on its descriptor: a reply awaited earlier may have brought
    // messages along, which only the backend holds.
    if (messages_ && logic_.backend()->TakeMessages(notes)) {
      changed = true;
    }
    for (const std::string& note : notes) {
      Say(note);
    }
    notes.clear();
    // The level is checked only after a watch event or new backend messages.
    if (changed) {
      logic_.CheckLevel();
    }
    ReopenWhenDue();
    for (const std::string& note : notes) {
      Say(note);
    }
    // Connections in the order they were polled; those that end are closed afterwards.
    std::vector<bool> keep(connections_.size(), true);
    // keep is indexed like connections_, and erasing waits until every ready connection has been
    // served, so the indexes match fds throughout.
    for (std::size_t i = 0; i < keep.size(); ++i) {
      if (fds[connections_begin + i].revents) {
        keep[i] = Serve(*connections_[i]);
      }
    }
    for (std::size_t i = keep.size(); i-- > 0;) {
      if (!keep[i]) {
        logic_.Remove(*connections_[i]);
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // The listener is in fds only while accepting, and new clients are taken after the existing
    // ones are served.
    if (accepting && fds[1].revents) {
      Accept(now);
    }
  }
}

// Accepts until the queue is empty. An error that AcceptMustPause names starts a pause whose
// length pause_ decides, and any success resets it. A refused peer's socket closes when fd goes
// out of scope. A connection that logic_.Admit turns down is freed at the end of the iteration.
void ServiceDaemon::Accept(platform::DWORD now) {
  for (;;) {
    platform::UniqueFd fd(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) {
      const int error = errno;
      if (platform::AcceptMustPause(error)) {
        const platform::DWORD ms = pause_.Failed(now);
        Say(std::string("cannot accept a connection (") + std::strerror(error) +
            "): new connections wait " + std::to_string(ms) + " ms");
      }
      return;  // none waiting (EAGAIN), or one that left before it was taken
    }
    pause_.Succeeded();
    const auto peer = PeerOf(fd.get());
    if (!peer || !IsSameUser(*peer)) {
      Say("refused a connection of another user" +
          (peer ? " (uid " + std::to_string(peer->uid) + ")" : std::string()));
      continue;
    }
    auto connection = std::make_unique<Connection>(std::move(fd), *peer);
    if (logic_.Admit(*connection)) {
      connections_.push_back(std::move(connection));
    }
  }
}

// Reads until EAGAIN and passes each chunk to logic_.Received. For example, 2500 pending bytes are
// read as 1024, 1024 and 452, then true. End of stream, a read error or Received answering false
// closes the connection.
bool ServiceDaemon::Serve(Connection& connection) {
  char bytes[1024];
  for (;;) {
    const ssize_t n = read(connection.fd.get(), bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    }
    if (n <= 0) {
      return false;  // the client ended the connection (its registration with it)
    }
    if (!logic_.Received(connection, std::string_view(bytes, static_cast<std::size_t>(n)))) {
      return false;
    }
  }
}

}  // namespace vemoservice
