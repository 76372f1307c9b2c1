#include <algorithm>
#include <optional>
#include <set>

#include "platform/core/text.h"
#include "platform/kernel32/accept_limits.h"
#include "platform/kernel32/clock.h"
#include "suite/service/win32/service_pipe.h"
// The Windows SDK last: its macros would rewrite the platform's names.
#include "suite/service/win32/pipe_daemon.h"

namespace vemoservice {

using platform::win32::LocalPipe;
using platform::win32::UniqueHandle;

struct PipeDaemon::Client final : ClientConnection {
  Client(LocalPipe connected, std::uint32_t process)
      : ClientConnection(process), pipe(std::move(connected)) {}
  bool Send(std::string_view bytes) override { return pipe.SendAll(bytes, kPipeSendTimeoutMs); }
  LocalPipe pipe;
};

namespace {

// The stop event, the listener and the folders take these many of a wait's handles.
constexpr std::size_t kFixedHandles = 2;

std::string Narrow(const std::wstring& text) {
  return platform::WideToUtf8(text);
}

// The last part of the pipe's name, as the name of its lock.
std::wstring LockName(const std::wstring& pipe) {
  return pipe.substr(pipe.find_last_of(L'\\') + 1) + L"-lock";
}

}  // namespace

PipeDaemon::PipeDaemon(std::wstring pipe, Log log)
    : pipe_(std::move(pipe)), logic_(std::move(log)), stop_(platform::win32::MakeManualEvent()) {}

PipeDaemon::~PipeDaemon() {
  for (const auto& client : clients_) {
    logic_.Remove(*client);
  }
}

PipeDaemon::StartResult PipeDaemon::Start(std::unique_ptr<vmacpi::Backend> backend) {
  lock_.emplace(LockName(pipe_));
  if (lock_->AlreadyExists()) {
    Say("another vmsyssvr serves " + Narrow(pipe_));
    return StartResult::AlreadyRunning;
  }
  if (!lock_->Valid() || !stop_) {
    Say("the lock or the stop event cannot be made");
    return StartResult::Failed;
  }
  std::set<std::wstring> folders;
  for (const vmacpi::ValueWatch& watch : logic_.Open(std::move(backend))) {
    const std::wstring folder = watch.file.parent_path().wstring();
    if (!folders.insert(folder).second) {
      continue;
    }
    // A write in place changes the time and size; the simulated board replaces its values
    // file by a rename, which changes the names.
    UniqueHandle change(::FindFirstChangeNotificationW(
        folder.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE));
    if (!change) {
      Say(watch.file.string() + " cannot be watched (error " + std::to_string(::GetLastError()) +
          ")");
      continue;
    }
    folder_changes_.push_back(std::move(change));
    Say("watching " + watch.file.string() + " (change notifications of its folder)");
  }
  const std::size_t fixed = kFixedHandles + folder_changes_.size();
  if (fixed >= MAXIMUM_WAIT_OBJECTS) {
    Say("too many folders to watch");
    return StartResult::Failed;
  }
  logic_.SetMaxConnections(MAXIMUM_WAIT_OBJECTS - fixed);

  listener_ = std::make_unique<platform::win32::LocalPipeListener>(pipe_);
  if (!listener_->Valid()) {
    Say(Narrow(pipe_) + " cannot be listened on (error " + std::to_string(::GetLastError()) + ")");
    listener_.reset();
    return StartResult::Failed;
  }
  Say("listening on " + Narrow(pipe_));
  return StartResult::Started;
}

void PipeDaemon::Stop() {
  ::SetEvent(stop_.get());
}

void PipeDaemon::Run() {
  if (!listener_) {
    return;
  }
  // The longest wait while a time runs (a pause, a registration awaited), so that a test's
  // fake clock is looked at again soon after it moves.
  constexpr platform::DWORD kLongestTimedWaitMs = 500;
  platform::AcceptPause pause;
  std::vector<HANDLE> handles;
  for (;;) {
    platform::DWORD now = platform::GetTickCount();
    // The system ran short of pipe instances, handles or memory when the last client was
    // taken: tried again after a pause, rather than at once and again and again.
    if (!listener_->Valid() && !pause.Paused(now)) {
      if (listener_->Renew()) {
        pause.Succeeded();
      } else {
        const ::DWORD error = ::GetLastError();
        const platform::DWORD ms = pause.Failed(now);
        Say("cannot make a new instance of " + Narrow(pipe_) + " (error " + std::to_string(error) +
            "): new connections wait " + std::to_string(ms) + " ms");
      }
    }
    for (std::size_t i = clients_.size(); i-- > 0;) {
      if (logic_.Overdue(*clients_[i], now)) {
        logic_.Remove(*clients_[i]);
        clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    platform::DWORD wait = INFINITE;
    if (const std::optional<platform::DWORD> next = logic_.NextDeadline(now)) {
      wait = std::min<platform::DWORD>(*next, kLongestTimedWaitMs);
    }
    if (!listener_->Valid()) {
      wait = std::min<platform::DWORD>({wait, pause.Remaining(now), kLongestTimedWaitMs});
    }
    if (recheck_at_) {
      const unsigned long long tick = ::GetTickCount64();
      wait = std::min<platform::DWORD>(
          wait, *recheck_at_ > tick ? static_cast<platform::DWORD>(*recheck_at_ - tick) : 0);
    }
    // The listener's event stays in its place while there is no instance: it is not signalled
    // then (LocalPipeListener::Renew).
    handles = {stop_.get(), listener_->ConnectEvent()};
    for (const UniqueHandle& change : folder_changes_) {
      handles.push_back(change.get());
    }
    std::vector<bool> keep(clients_.size(), true);
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      keep[i] = clients_[i]->pipe.BeginRead();
      handles.push_back(clients_[i]->pipe.ReadEvent());
    }
    // A connection found broken is closed without waiting for anything else.
    const bool any_broken = std::find(keep.begin(), keep.end(), false) != keep.end();
    const ::DWORD result = ::WaitForMultipleObjects(static_cast<::DWORD>(handles.size()),
                                                    handles.data(), FALSE, any_broken ? 0 : wait);
    if (result == WAIT_FAILED) {
      Say("waiting failed (error " + std::to_string(::GetLastError()) + ")");
      return;
    }
    const auto signalled = [&](std::size_t i) {
      return ::WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0;
    };
    if (signalled(0)) {
      return;
    }
    bool changed = false;
    for (std::size_t i = 0; i < folder_changes_.size(); ++i) {
      if (signalled(kFixedHandles + i)) {
        // Asked again before the level is read, so that a change meanwhile signals anew.
        ::FindNextChangeNotification(folder_changes_[i].get());
        changed = true;
      }
    }
    // A values file is replaced in steps (a new file, then the move over the old one), and
    // under Wine a step that closely follows the one that woke the daemon has gone unsignalled
    // now and then. The level is read once more a little later, so that such a change is
    // reported all the same; an unchanged level is not reported twice.
    constexpr unsigned long long kRecheckAfterMs = 200;
    if (changed) {
      logic_.CheckLevel();
      recheck_at_ = ::GetTickCount64() + kRecheckAfterMs;
    } else if (recheck_at_ && ::GetTickCount64() >= *recheck_at_) {
      recheck_at_.reset();
      logic_.CheckLevel();
    }
    const std::size_t clients_begin = kFixedHandles + folder_changes_.size();
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (keep[i] && signalled(clients_begin + i)) {
        const auto bytes = clients_[i]->pipe.FinishRead();
        keep[i] =
            bytes && logic_.Received(*clients_[i],
                                     std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                      bytes->size()));
      }
    }
    for (std::size_t i = keep.size(); i-- > 0;) {
      if (!keep[i]) {
        logic_.Remove(*clients_[i]);
        clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (listener_->Valid() && signalled(1)) {
      Accept();
    }
  }
}

void PipeDaemon::Accept() {
  LocalPipe pipe = listener_->Accept();
  if (!pipe) {
    return;
  }
  ULONG process = 0;
  if (!::GetNamedPipeClientProcessId(pipe.handle(), &process)) {
    process = 0;  // own writes of such a client are reported like any change
  } else if (!platform::win32::ProcessIsCurrentUser(process)) {
    Say("refused a connection of another user (process " + std::to_string(process) + ")");
    return;
  }
  auto client = std::make_unique<Client>(std::move(pipe), static_cast<std::uint32_t>(process));
  if (logic_.Admit(*client)) {
    clients_.push_back(std::move(client));
  }
}

}  // namespace vemoservice
