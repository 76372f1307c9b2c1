#pragma once
// Named pipes that only the current user reaches, for the suite's programs that talk to each
// other on Windows (the service daemon and its client, the case simulator and HidLink).
//
// A pipe's name is "\\.\pipe\Skyramp-<what>-<the user's SID>", one per user. The server's
// instances carry a security descriptor that lets in the current user alone and refuses remote
// clients; its first instance is created with FILE_FLAG_FIRST_PIPE_INSTANCE, so a second server
// (or anyone squatting the name) is refused rather than served alongside (Windows refuses it;
// Wine lets it through, so a server that must run once also takes a named mutex). The client
// checks that the server's process runs as the same user before it sends anything.
//
// All handles are overlapped, so that a server waits on a stop event, its listener and several
// connected pipes at once (WaitForMultipleObjects), and every read and write has a timeout.
// The bytes are a plain stream (byte mode), as over a Unix stream socket.
//
// This header brings in the Windows SDK (windows_api.h): include it last, like that one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/win32/windows_api.h"

namespace platform::win32 {

// The current user's SID as text ("S-1-5-21-..."); empty when the token cannot be read.
PLATFORM_API std::wstring CurrentUserSidText();

// "\\.\pipe\Skyramp-<what>-<SID>".
PLATFORM_API std::wstring LocalPipeName(std::wstring_view what);

// An event for overlapped I/O and for stop requests: manual reset, unnamed.
PLATFORM_API UniqueHandle MakeManualEvent(bool signalled = false);

// How a read or a wait for a connection ended.
enum class PipeWait { kReady, kTimeout, kStopped, kClosed };

// One connected end of a pipe (either side). Reads go through one pending overlapped read at a
// time: a server's loop starts it (BeginRead), waits on ReadEvent() among its other handles and
// takes the bytes with FinishRead(); Read() does the three with a timeout.
class PLATFORM_API LocalPipe {
 public:
  LocalPipe();
  explicit LocalPipe(UniqueHandle pipe);
  ~LocalPipe();
  LocalPipe(LocalPipe&& other) noexcept;
  LocalPipe& operator=(LocalPipe&& other) noexcept;
  LocalPipe(const LocalPipe&) = delete;
  LocalPipe& operator=(const LocalPipe&) = delete;

  explicit operator bool() const { return state_ && state_->pipe; }
  HANDLE handle() const { return state_ ? state_->pipe.get() : nullptr; }

  // Writes all bytes, waiting at most timeout_ms for the other end to take them; false when
  // they did not all go (the pipe is broken or the other end does not read).
  bool SendAll(std::span<const std::uint8_t> bytes, DWORD timeout_ms);
  bool SendAll(std::string_view bytes, DWORD timeout_ms);

  // Starts a read unless one is pending; false when the pipe is closed or broken.
  bool BeginRead();
  // Signalled when the pending read has finished (with bytes, or because the pipe closed).
  HANDLE ReadEvent() const { return state_ ? state_->read_event.get() : nullptr; }
  // The bytes of the finished read; nullopt when the other end closed the pipe or it broke.
  // Call once ReadEvent() is signalled.
  std::optional<std::span<const std::uint8_t>> FinishRead();

  // Waits up to timeout_ms (or until stop, when given, is signalled) for bytes and appends
  // them to out.
  PipeWait Read(std::vector<std::uint8_t>& out, DWORD timeout_ms, HANDLE stop = nullptr);

 private:
  // On the heap, so that a pending read's OVERLAPPED and buffer stay put when the pipe moves.
  struct State {
    UniqueHandle pipe;
    UniqueHandle read_event;
    OVERLAPPED read{};
    bool read_pending = false;
    std::vector<std::uint8_t> buffer;
    ~State();
  };
  std::unique_ptr<State> state_;
};

// The server side: one instance waits for a client at a time; Accept() hands the connected
// instance over and puts a fresh one in its place.
class PLATFORM_API LocalPipeListener {
 public:
  // Creates the first instance of the pipe. Invalid when the name is taken (another server of
  // this user runs, or someone else holds the name) or the pipe cannot be made.
  explicit LocalPipeListener(std::wstring name);
  ~LocalPipeListener();
  LocalPipeListener(const LocalPipeListener&) = delete;
  LocalPipeListener& operator=(const LocalPipeListener&) = delete;

  bool Valid() const { return static_cast<bool>(instance_); }
  const std::wstring& name() const { return name_; }

  // Signalled when a client has connected to the waiting instance.
  HANDLE ConnectEvent() const { return connect_event_.get(); }
  // The connected instance (call once ConnectEvent() is signalled; empty if the client left
  // already). A new instance waits for the next client.
  LocalPipe Accept();
  // Waits up to timeout_ms (or until stop) for a client and accepts it.
  PipeWait WaitAndAccept(LocalPipe& out, DWORD timeout_ms, HANDLE stop = nullptr);
  // After an Accept that could not put a new instance in place (the system ran short), tries
  // again; true when an instance waits for clients. ConnectEvent() is not signalled while
  // there is none.
  bool Renew();

 private:
  bool CreateInstance(bool first);

  std::wstring name_;
  UniqueHandle instance_;
  UniqueHandle connect_event_;
  OVERLAPPED connect_{};
  bool connected_ = false;
};

// Why a connection was not made.
enum class PipeConnectError { kNone, kNoServer, kBusy, kAccessDenied, kOtherUser, kFailed };

struct PipeConnection {
  LocalPipe pipe;
  PipeConnectError error = PipeConnectError::kNone;
};

// Connects to the pipe as the current user, waiting up to timeout_ms while all its instances
// are busy. Refuses a server whose process runs as another user.
PLATFORM_API PipeConnection ConnectLocalPipe(const std::wstring& name, DWORD timeout_ms);

// True inside Wine, which lacks some of the checks that Windows makes.
PLATFORM_API bool RunningUnderWine();

// True when the process runs as the current user (the client's check of the server).
PLATFORM_API bool ProcessIsCurrentUser(DWORD process_id);

}  // namespace platform::win32
