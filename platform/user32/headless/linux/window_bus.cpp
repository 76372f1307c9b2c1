/*
 * Carries window messages between programs of one user over UNIX seqpacket sockets, one socket per
 * process in a private folder. The backend keeps a table of its own top-level windows. The first
 * CreateTopLevel opens the listening socket and starts a listener thread. That thread takes one
 * request per connection, answers finds itself, and queues posts and sends on the BusLink of the
 * target window's thread, then wakes that thread. Outgoing posts and sends connect to the socket
 * named after the pid in the handle; a send's answer is awaited on a Waiter thread. mutex_ guards
 * the window table, the waiters and the listener setup.
 */
#include "platform/user32/headless/linux/window_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/linux/unique_fd.h"
#include "platform/core/text.h"
#include "platform/kernel32/clock.h"
#include "platform/kernel32/runtime_folder.h"
#include "platform/user32/headless/window_bus_wire.h"
#include "platform/user32/window.h"

namespace platform::window_bus {
namespace {

// How long a peer may take to send its request or to answer a find; a send's answer has no
// limit (the other program may be busy with a long handler, as on Windows).
constexpr int kPacketLimitMs = 5000;

// Code points above 0xFFFF become a surrogate pair; e.g. U+1F600: 0xF600 >> 10 = 0x3D gives
// 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::wstring FromUtf16(std::u16string_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    // Only a high surrogate directly followed by a low one is joined; any other unit, including a
    // lone surrogate, is passed through as its own character.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00)));
    } else {
      out.push_back(static_cast<wchar_t>(unit));
    }
  }
  return out;
}

bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the credentials the peer had when it connected; the size check refuses a
  // short result, and the uid is compared with this program's effective uid.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == geteuid();
}

bool Readable(int fd, int limit_ms) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    // poll is retried when a signal interrupts it; a negative limit waits forever, and a result of
    // zero means the time-out passed.
    ready = poll(&entry, 1, limit_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// One packet; nullopt on end, error or (with a limit) time-out.
std::optional<std::vector<std::uint8_t>> ReceivePacket(int fd, int limit_ms) {
  if (!Readable(fd, limit_ms)) {
    return std::nullopt;
  }
  // The buffer is one byte larger than kMaxPacket, so an oversized packet fills it, shows as got >
  // kMaxPacket and is rejected.
  std::vector<std::uint8_t> packet(kMaxPacket + 1);
  ssize_t got;
  do {
    got = recv(fd, packet.data(), packet.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0 || static_cast<std::size_t>(got) > kMaxPacket) {
    return std::nullopt;
  }
  packet.resize(static_cast<std::size_t>(got));
  return packet;
}

bool SendPacket(int fd, const std::vector<std::uint8_t>& packet) {
  ssize_t sent;
  do {
    sent = send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // Only a send of the whole packet counts; MSG_NOSIGNAL makes a closed peer an error instead of
  // SIGPIPE.
  return sent == static_cast<ssize_t>(packet.size());
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un* address) {
  const std::string native = path.string();
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  // The path must leave room for the terminating zero, which the zeroed address supplies; an empty
  // path is refused.
  if (native.empty() || native.size() >= sizeof address->sun_path) {
    return false;
  }
  std::memcpy(address->sun_path, native.data(), native.size());
  return true;
}

// A connection to another program's socket whose owner is this user.
UniqueFd Connect(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) {
    return {};
  }
  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  // The peer check runs after connect, so a listening socket of another user is dropped even
  // though it accepted.
  if (fd.get() < 0 ||
      connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !PeerIsSameUser(fd.get())) {
    return {};
  }
  return fd;
}

std::uint32_t ProcessOf(HWND window) {
  // Undoes CreateTopLevel's pid << 8 | n; e.g. pid 1234 and n 3 give 0x4D203, and 0x4D203 >> 8 =
  // 1234.
  return static_cast<std::uint32_t>(window) >> 8;
}

// What arrived for the windows of one thread, taken by its Pump.
class BusLink final : public winsys::BackendThread {
 public:
  explicit BusLink(std::function<void()> wake) : wake_(std::move(wake)) {}
  // Sends that no Pump took are answered 0, so their senders are not left waiting.
  ~BusLink() override {
    for (winsys::PendingSend& send : sent_) {
      send.reply(0);
    }
  }
  int WaitFd() const override { return -1; }
  // Moves everything queued so far out under the lock, in arrival order, and leaves both queues
  // empty.
  void Pump(winsys::BackendEvents& events) override {
    std::lock_guard lock(mutex_);
    for (MSG& msg : posted_) {
      events.posted.push_back(msg);
    }
    for (winsys::PendingSend& send : sent_) {
      events.sent.push_back(std::move(send));
    }
    posted_.clear();
    sent_.clear();
  }
  void Deliver(const MSG& msg) {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(msg);
    }
    // wake_ runs after the lock is released, so it never runs with mutex_ held.
    wake_();
  }
  void Deliver(winsys::PendingSend send) {
    {
      // Called on the listener thread; the reply travels with the send until the window's thread
      // answers it.
      std::lock_guard lock(mutex_);
      sent_.push_back(std::move(send));
    }
    wake_();
  }

 private:
  const std::function<void()> wake_;
  std::mutex mutex_;
  std::vector<MSG> posted_;
  std::vector<winsys::PendingSend> sent_;
};

class WindowBusBackend final : public winsys::WindowBackend {
 public:
  WindowBusBackend(SIZE screen, std::filesystem::path folder)
      : screen_(screen), folder_(std::move(folder)) {}

  ~WindowBusBackend() override {
    // The listener exists only once Listen succeeded; a byte on the stop pipe makes Serve return
    // so it can be joined.
    if (listener_.joinable()) {
      const char byte = 0;
      [[maybe_unused]] const auto written = write(stop_write_.get(), &byte, 1);
      listener_.join();
    }
    // Waiters are moved out under the lock and joined without it; shutting each connection down
    // ends its blocked receive, so its completion gets 0.
    std::vector<Waiter> waiters;
    {
      std::lock_guard lock(mutex_);
      waiters.swap(waiters_);
    }
    for (Waiter& waiter : waiters) {
      shutdown(waiter.fd->get(), SHUT_RDWR);
      waiter.thread.join();
    }
    // The socket file is removed only when this program opened it.
    if (listening_.get() >= 0) {
      unlink(SocketOf(static_cast<std::uint32_t>(getpid())).c_str());
    }
  }

  std::string_view Kind() const override { return "headless"; }
  bool NeedsThreadLink() const override { return true; }
  std::unique_ptr<winsys::BackendThread> AttachThread(std::function<void()> wake) override {
    // Each attached thread gets its own BusLink; CreateTopLevel casts the thread pointer back to
    // BusLink.
    return std::make_unique<BusLink>(std::move(wake));
  }

  HWND CreateTopLevel(winsys::BackendThread* thread, const WindowCreation& creation) override {
    std::lock_guard lock(mutex_);
    if (!Listen()) {
      return HWND{};
    }
    const std::uint32_t base = static_cast<std::uint32_t>(getpid()) << 8;
    // next_ continues after the last number handed out, e.g. 254 % 254 + 1 = 1; when all 254
    // numbers are in use, no window is made.
    for (int tries = 0; tries < 254; ++tries) {
      next_ = next_ % 254 + 1;  // 1 ... 254: never 0, never 0xFF (HWND_BROADCAST's low byte)
      const HWND window{base | next_};
      if (!windows_.contains(window)) {
        windows_[window] =
            Entry{static_cast<BusLink*>(thread), creation.class_name, creation.caption};
        return window;
      }
    }
    return HWND{};
  }
  void DestroyTopLevel(HWND window) override {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
  }
  void ApplyStyles(HWND, DWORD, DWORD, bool) override {}
  void SetVisible(HWND, bool, DWORD) override {}
  void SetBounds(HWND, const RECT&) override {}
  void SetCaption(HWND window, std::wstring_view caption) override {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it != windows_.end()) {
      it->second.caption = caption;
    }
  }

  HWND FindForeign(winsys::BackendThread*, const wchar_t* class_name,
                   const wchar_t* caption) override {
    // One request packet is built and sent to every program in turn.
    Request request;
    request.kind = Kind::kFind;
    if (class_name) {
      request.class_name = ToUtf16(class_name);
    }
    if (caption) {
      request.caption = ToUtf16(caption);
    }
    const std::vector<std::uint8_t> packet = EncodeRequest(request);
    if (packet.empty()) {
      return HWND{};
    }
    std::error_code ignored;
    // An error listing the folder ends the search with no window; this program's own socket is
    // skipped, and the first nonzero answer wins, in directory order.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".sock") || name == std::to_string(getpid()) + ".sock") {
        continue;
      }
      UniqueFd fd = Connect(entry.path());
      // Unreachable or failing programs are skipped; each one reached may take up to
      // kPacketLimitMs to answer.
      if (fd.get() < 0 || !SendPacket(fd.get(), packet)) {
        continue;
      }
      const auto answer = ReceivePacket(fd.get(), kPacketLimitMs);
      const std::optional<std::uint32_t> window = answer ? ParseAnswer(*answer) : std::nullopt;
      if (window && *window != 0) {
        return HWND{*window};
      }
    }
    return HWND{};
  }

  bool PostForeign(winsys::BackendThread*, HWND window, UINT message, WPARAM wparam,
                   LPARAM lparam) override {
    // No reply is awaited: true means only that the packet was sent.
    UniqueFd fd = Connect(SocketOf(ProcessOf(window)));
    return fd.get() >= 0 &&
           SendPacket(fd.get(), EncodeRequest(Request{Kind::kPost,
                                                      static_cast<std::uint32_t>(window),
                                                      message,
                                                      wparam,
                                                      lparam,
                                                      {},
                                                      {}}));
  }

  bool SendForeign(winsys::BackendThread*, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                   std::shared_ptr<winsys::SendCompletion> completion) override {
    // The connection is shared by the waiter thread and its Waiter entry, so the destructor can
    // shut it down while the thread still reads.
    auto fd = std::make_shared<UniqueFd>(Connect(SocketOf(ProcessOf(window))));
    if (fd->get() < 0 ||
        !SendPacket(fd->get(), EncodeRequest(Request{Kind::kSend,
                                                     static_cast<std::uint32_t>(window),
                                                     message,
                                                     wparam,
                                                     lparam,
                                                     {},
                                                     {}}))) {
      return false;
    }
    // The answer is awaited on a thread of its own, so the sender's thread keeps serving what
    // is sent to it meanwhile; the end of the other program answers 0.
    std::lock_guard lock(mutex_);
    // Waiters of earlier sends that are done are joined and dropped here, so only unanswered sends
    // stay in the list.
    std::erase_if(waiters_, [](Waiter& waiter) {
      if (!waiter.done->load()) {
        return false;
      }
      waiter.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    waiters_.push_back(Waiter{
        fd, done, std::thread([fd, done, completion] {
          // Waits without a limit; a closed connection or a malformed answer completes the send
          // with 0.
          const auto answer = ReceivePacket(fd->get(), -1);
          const std::optional<std::uint32_t> result = answer ? ParseAnswer(*answer) : std::nullopt;
          completion->Complete(result ? static_cast<LRESULT>(*result) : LRESULT{0});
          // done is set only after Complete, so a thread marked done has nothing left to do but
          // end.
          done->store(true);
        })});
    return true;
  }

  SIZE PrimaryMonitorSize(winsys::BackendThread*) override { return screen_; }

 private:
  struct Entry {
    BusLink* link = nullptr;
    std::wstring class_name;
    std::wstring caption;
  };
  // The thread that waits for one send's answer. It uses only what it shares with the waiter
  // (never the backend), and is joined by the next send once it is done, or by the
  // destructor, which first shuts its connection down so that an unanswered send ends with 0.
  struct Waiter {
    std::shared_ptr<UniqueFd> fd;
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };

  std::filesystem::path SocketOf(std::uint32_t process) const {
    return folder_ / (std::to_string(process) + ".sock");
  }

  // Opens this program's socket on first need (mutex_ held).
  bool Listen() {
    // Once the listener runs, it stays for the backend's lifetime; later calls return at once.
    if (listening_.get() >= 0) {
      return true;
    }
    const std::filesystem::path path = SocketOf(static_cast<std::uint32_t>(getpid()));
    sockaddr_un address;
    if (!FillAddress(path, &address)) {
      return false;
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    // bind fails on a path that already exists, so a leftover socket file is removed first.
    unlink(path.c_str());  // left by an earlier program of the same id
    int pipe_ends[2];
    if (fd.get() < 0 ||
        bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd.get(), 16) != 0 || pipe2(pipe_ends, O_CLOEXEC) != 0) {
      return false;
    }
    // Only the owning user may connect to the socket.
    chmod(path.c_str(), 0600);
    stop_read_.reset(pipe_ends[0]);
    stop_write_.reset(pipe_ends[1]);
    listening_ = std::move(fd);
    // The thread starts only after the fds it polls have been stored.
    listener_ = std::thread([this] { Serve(); });
    return true;
  }

  void Serve() {
    for (;;) {
      // Waits on the listening socket and the stop pipe together; the stop byte ends the loop even
      // when a connection is waiting.
      pollfd fds[2] = {{listening_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      if (fds[1].revents) {
        return;
      }
      // Connections are handled one at a time on this thread; a peer of another user, or a packet
      // that does not parse, is closed with no answer.
      UniqueFd peer(accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (peer.get() < 0 || !PeerIsSameUser(peer.get())) {
        continue;
      }
      // While this wait lasts, no other connection is accepted.
      const auto packet = ReceivePacket(peer.get(), kPacketLimitMs);
      const std::optional<Request> request = packet ? ParseRequest(*packet) : std::nullopt;
      if (request) {
        Answer(*request, std::move(peer));
      }
    }
  }

  void Answer(const Request& request, UniqueFd peer) {
    // Runs on the listener thread, under the same mutex_ that guards the window table against
    // CreateTopLevel and DestroyTopLevel.
    std::lock_guard lock(mutex_);
    if (request.kind == Kind::kFind) {
      std::uint32_t found = 0;
      // The first match in handle order is answered; an absent name matches any window, names
      // compare without regard to case, and 0 means none.
      for (const auto& [window, entry] : windows_) {
        const bool class_matches =
            !request.class_name ||
            EqualsIgnoreCase(FromUtf16(*request.class_name), entry.class_name);
        const bool caption_matches =
            !request.caption || EqualsIgnoreCase(FromUtf16(*request.caption), entry.caption);
        if (class_matches && caption_matches) {
          found = static_cast<std::uint32_t>(window);
          break;
        }
      }
      SendPacket(peer.get(), EncodeAnswer(found));
      return;
    }
    // For a handle this program does not have, a post is dropped and a send is answered 0.
    const HWND window{request.window};
    const auto it = windows_.find(window);
    BusLink* link = it != windows_.end() ? it->second.link : nullptr;
    if (request.kind == Kind::kPost) {
      if (link) {
        // The message's time comes from GetTickCount, and its point is left zero.
        link->Deliver(
            MSG{window, request.message, request.wparam, request.lparam, GetTickCount(), {}});
      }
      return;
    }
    // A send: the connection stays open until the window's thread answers.
    auto connection = std::make_shared<UniqueFd>(std::move(peer));
    // The reply keeps the connection open until the window's thread calls it, or BusLink's
    // destructor answers 0.
    auto reply = [connection](LRESULT result) {
      SendPacket(connection->get(), EncodeAnswer(static_cast<std::uint32_t>(result)));
    };
    if (!link) {
      reply(0);
      return;
    }
    link->Deliver(winsys::PendingSend{window, request.message, request.wparam, request.lparam,
                                      std::move(reply)});
  }

  const SIZE screen_;
  const std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<HWND, Entry> windows_;
  std::uint32_t next_ = 0;
  std::vector<Waiter> waiters_;
  UniqueFd listening_;
  UniqueFd stop_read_;
  UniqueFd stop_write_;
  std::thread listener_;
};

}  // namespace

std::unique_ptr<winsys::WindowBackend> MakeWindowBusBackend(SIZE screen,
                                                            std::filesystem::path folder) {
  // The folder is the user's alone, as the runtime folder it lies in.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return nullptr;
  }
  // If PrivateFolderProblem reports a problem with the folder, new or existing, no backend is
  // made.
  if (PrivateFolderProblem(folder)) {
    return nullptr;
  }
  return std::make_unique<WindowBusBackend>(screen, std::move(folder));
}

}  // namespace platform::window_bus
