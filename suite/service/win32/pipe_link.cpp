// The service client's transport on Windows: the daemon's named pipe, WaitForMultipleObjects
// and an event for wake-ups.
#include <memory>

#include "suite/service/service_link.h"
#include "suite/service/win32/service_pipe.h"
// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/kernel32/win32/local_pipe.h"

namespace vemoservice {
namespace {

using platform::win32::LocalPipe;
using platform::win32::UniqueHandle;

// Every link handed to EventWaiter::Wait must be a PipeLink, because Wait reaches the LocalPipe
// through pipe() after a static_cast.
class PipeLink final : public ServiceLink {
 public:
  explicit PipeLink(LocalPipe pipe) : pipe_(std::move(pipe)) {}
  LocalPipe& pipe() { return pipe_; }

  bool Send(std::string_view bytes) override { return pipe_.SendAll(bytes, kPipeSendTimeoutMs); }

  // Drains whatever can be read without waiting. Each pass starts or keeps a read, polls its event
  // and appends the finished bytes to out. It ends with true once a read is still in flight, and
  // out then holds everything read so far.
  bool ReadAvailable(std::string& out) override {
    for (;;) {
      if (!pipe_.BeginRead()) {
        return false;
      }
      // A zero timeout only polls, so a read that has not finished never blocks this loop.
      if (::WaitForSingleObject(pipe_.ReadEvent(), 0) != WAIT_OBJECT_0) {
        return true;
      }
      const auto bytes = pipe_.FinishRead();
      if (!bytes) {
        return false;
      }
      out.append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
  }

 private:
  LocalPipe pipe_;
};

// Holds a single event that Wake sets from any thread, so that a wakeable Wait returns early.
class EventWaiter final : public LinkWaiter {
 public:
  // Auto-reset: a wake-up ends one wait.
  EventWaiter() : wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  bool Valid() const override { return static_cast<bool>(wake_); }
  void Wake() override { ::SetEvent(wake_.get()); }

  // The handles follow the order of links, with the wake event last, so an index from the wait
  // maps straight back to a link or to the wake-up.
  Result Wait(std::span<ServiceLink* const> links, bool wakeable, int timeout_ms) override {
    Result result;
    result.ready.assign(links.size(), false);
    std::vector<HANDLE> handles;
    for (std::size_t i = 0; i < links.size(); ++i) {
      LocalPipe& pipe = static_cast<PipeLink*>(links[i])->pipe();
      // Starting the read is what arms the link's event. A link whose read cannot start is marked
      // ready at once, without waiting, so its next ReadAvailable reports the failure.
      if (!pipe.BeginRead()) {
        result.ready[i] = true;  // its end is there to be read
        return result;
      }
      handles.push_back(pipe.ReadEvent());
    }
    if (wakeable) {
      handles.push_back(wake_.get());
    }
    // With no handles (no links and not wakeable) there is nothing to wait on, so the wait becomes
    // a plain sleep, forever when timeout_ms is negative. More than MAXIMUM_WAIT_OBJECTS (64)
    // cannot be waited on together, so for example 64 links plus the wake event report failure.
    if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) {
      result.failed = !handles.empty();
      if (!result.failed) {
        ::Sleep(timeout_ms < 0 ? INFINITE : static_cast<::DWORD>(timeout_ms));
      }
      return result;
    }
    const ::DWORD waited =
        ::WaitForMultipleObjects(static_cast<::DWORD>(handles.size()), handles.data(), FALSE,
                                 timeout_ms < 0 ? INFINITE : static_cast<::DWORD>(timeout_ms));
    if (waited == WAIT_FAILED) {
      result.failed = true;
      return result;
    }
    if (waited == WAIT_TIMEOUT) {
      return result;
    }
    // Each link's event is polled again, so that links ready at the same moment are all marked,
    // not only the lowest index the wait returned.
    for (std::size_t i = 0; i < links.size(); ++i) {
      result.ready[i] = ::WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0;
    }
    // With two links and the wake event, a wake-up returns WAIT_OBJECT_0 + 2, which equals
    // WAIT_OBJECT_0 + links.size().
    result.woken = wakeable && waited == WAIT_OBJECT_0 + links.size();
    return result;
  }

 private:
  UniqueHandle wake_;
};

}  // namespace

Connector PipeConnector(std::wstring name) {
  // The lambda is called for each new connection. It gives null when no daemon's pipe instance
  // accepts within kPipeConnectTimeoutMs.
  return [name = std::move(name)]() -> std::unique_ptr<ServiceLink> {
    platform::win32::PipeConnection connection =
        platform::win32::ConnectLocalPipe(name, kPipeConnectTimeoutMs);
    if (!connection.pipe) {
      return nullptr;
    }
    return std::make_unique<PipeLink>(std::move(connection.pipe));
  };
}

Connector DaemonConnector() {
  return PipeConnector(ServicePipeName());
}

std::unique_ptr<LinkWaiter> MakeLinkWaiter() {
  return std::make_unique<EventWaiter>();
}

}  // namespace vemoservice
