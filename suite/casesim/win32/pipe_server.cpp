#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/kernel32/accept_limits.h"
#include "platform/kernel32/clock.h"

// The Windows SDK last (through pipe_server.h).
#include "suite/casesim/win32/pipe_server.h"

namespace casesim {
namespace {

using platform::win32::LocalPipe;

// WaitForMultipleObjects watches at most 64 handles: the stop event, the listener and the
// clients.
constexpr std::size_t kMaxClients = MAXIMUM_WAIT_OBJECTS - 2;
// A client that sends no request for this long is dropped, as on Linux (server.h).
constexpr platform::DWORD kIdleLimitMs = 30000;
// A client that stops reading must not stall the others for long.
constexpr ::DWORD kSendTimeoutMs = 2000;

struct Client {
  LocalPipe pipe;
  std::vector<BYTE> pending;  // bytes of a request not yet whole
  Session session;
  platform::IdleDeadline idle;
};

bool ClientIsSameUser(const LocalPipe& pipe) {
  ULONG process = 0;
  // Wine does not tell the client's process; the pipe's security lets in this user alone.
  return !::GetNamedPipeClientProcessId(pipe.handle(), &process) ||
         platform::win32::ProcessIsCurrentUser(process);
}

// Answers every whole request in the client's pending bytes; false when the client is to be
// dropped (a malformed request, or a reply it does not take).
bool Answer(Client& client, bool& quit) {
  for (;;) {
    const std::optional<std::size_t> length =
        platform::casesim_wire::RequestLengthAtFront(client.pending);
    if (!length) {
      return false;
    }
    if (*length == 0) {
      return true;
    }
    const std::optional<std::vector<BYTE>> reply =
        client.session.Handle(std::span<const BYTE>(client.pending).first(*length));
    if (!reply || !client.pipe.SendAll(std::span<const BYTE>(*reply), kSendTimeoutMs)) {
      return false;
    }
    client.pending.erase(client.pending.begin(),
                         client.pending.begin() + static_cast<std::ptrdiff_t>(*length));
    quit = quit || client.session.quit_requested();
  }
}

}  // namespace

PipeServer::PipeServer(std::unique_ptr<platform::win32::LocalPipeListener> listener,
                       SimulatedHid& bus)
    : listener_(std::move(listener)), bus_(bus) {}

std::unique_ptr<PipeServer> PipeServer::Listen(const std::wstring& name, SimulatedHid& bus,
                                               std::string& error) {
  // The pipe's first instance is refused while another server holds the name; Wine does not
  // refuse it, so a server that answers is looked for first, as on Linux.
  const platform::win32::PipeConnection probe = platform::win32::ConnectLocalPipe(name, 0);
  std::unique_ptr<platform::win32::LocalPipeListener> listener;
  if (probe.error == platform::win32::PipeConnectError::kNoServer) {
    listener = std::make_unique<platform::win32::LocalPipeListener>(name);
  }
  if (!listener || !listener->Valid()) {
    error = "cannot serve " + platform::WideToUtf8(name) +
            ": another casesim, or another program, already holds that pipe";
    return nullptr;
  }
  return std::unique_ptr<PipeServer>(new PipeServer(std::move(listener), bus));
}

void PipeServer::Run(HANDLE stop, Session::Notes note) {
  note = NotesOrSilence(std::move(note));
  // The longest wait while a time runs (an idle client, a pause), so that a test's fake clock
  // is looked at again soon after it moves.
  constexpr platform::DWORD kLongestTimedWaitMs = 500;
  std::list<Client> clients;
  platform::AcceptPause pause;
  bool quit = false;
  while (!quit) {
    platform::DWORD now = platform::GetTickCount();
    // The system ran short of pipe instances, handles or memory when the last client was
    // taken: tried again after a pause, rather than at once and again and again.
    if (!listener_->Valid() && !pause.Paused(now)) {
      if (listener_->Renew()) {
        pause.Succeeded();
      } else {
        const ::DWORD error = ::GetLastError();
        const platform::DWORD ms = pause.Failed(now);
        note("cannot make a new instance of the pipe (error " + std::to_string(error) +
             "): new connections wait " + std::to_string(ms) + " ms");
      }
    }
    platform::DWORD wait = INFINITE;
    if (!listener_->Valid()) {
      wait = std::min<platform::DWORD>(pause.Remaining(now), kLongestTimedWaitMs);
    }
    std::vector<HANDLE> handles{stop};
    std::vector<std::list<Client>::iterator> owners;
    for (auto it = clients.begin(); it != clients.end();) {
      if (it->idle.Expired(now)) {
        note("dropped a connection idle for " + std::to_string(kIdleLimitMs / 1000) + " s");
        it = clients.erase(it);
        continue;
      }
      if (!it->pipe.BeginRead()) {
        it = clients.erase(it);
        continue;
      }
      wait = std::min<platform::DWORD>({wait, it->idle.Remaining(now), kLongestTimedWaitMs});
      handles.push_back(it->pipe.ReadEvent());
      owners.push_back(it);
      ++it;
    }
    // With every slot taken, new clients wait in the pipe's queue (WaitNamedPipe) for one.
    const bool accepting = listener_->Valid() && clients.size() < kMaxClients;
    if (accepting) {
      handles.push_back(listener_->ConnectEvent());
    }
    const ::DWORD signalled =
        ::WaitForMultipleObjects(static_cast<::DWORD>(handles.size()), handles.data(), FALSE, wait);
    if (signalled == WAIT_TIMEOUT) {
      continue;
    }
    const std::size_t index = signalled - WAIT_OBJECT_0;
    if (signalled == WAIT_FAILED || index >= handles.size() || index == 0) {
      return;  // stopped, or the wait itself failed
    }
    now = platform::GetTickCount();
    if (accepting && index == handles.size() - 1) {
      LocalPipe accepted = listener_->Accept();
      if (accepted && ClientIsSameUser(accepted)) {
        clients.push_back({std::move(accepted), {}, Session(bus_, note), {kIdleLimitMs, now}});
      }
      continue;
    }
    const auto client = owners[index - 1];
    const std::optional<std::span<const std::uint8_t>> bytes = client->pipe.FinishRead();
    bool keep = bytes.has_value();
    if (keep) {
      client->idle.Touch(now);
      client->pending.insert(client->pending.end(), bytes->begin(), bytes->end());
      keep = Answer(*client, quit);
    }
    if (!keep) {
      clients.erase(client);
    }
  }
}

}  // namespace casesim
