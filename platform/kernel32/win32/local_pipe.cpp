// Named pipes of the current user: names, the server's instances, the client's connection and
// its check of the server's user, overlapped reads and writes with timeouts.
#include <algorithm>
#include <memory>
#include <utility>

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/kernel32/win32/local_pipe.h"
// clang-format off
#include <sddl.h>
// clang-format on

namespace platform::win32 {
namespace {

// Size of each instance's in and out buffers, and also the largest chunk that one WriteFile in
// SendAll hands over.
constexpr DWORD kPipeBufferSize = 64 * 1024;
// Bytes that one BeginRead asks for; a longer stream arrives over several reads.
constexpr DWORD kReadChunk = 4096;

// Lets unique_ptr give back memory the system allocated with LocalAlloc: the SID text and the
// security descriptor.
struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The TOKEN_USER of a process's token; null when it cannot be read.
std::unique_ptr<std::uint8_t[]> TokenUserOf(HANDLE process) {
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token)) {
    return nullptr;
  }
  const UniqueHandle token(raw_token);
  ::DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // The call above, made with no buffer, only reports in size the bytes TOKEN_USER needs; size
  // stays 0 when even that fails.
  if (size == 0) {
    return nullptr;
  }
  // The SID lies inside this buffer, so the pointer SidOf returns is valid only while the buffer
  // is kept.
  auto buffer = std::make_unique<std::uint8_t[]>(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) {
    return nullptr;
  }
  return buffer;
}

PSID SidOf(const std::unique_ptr<std::uint8_t[]>& token_user) {
  return reinterpret_cast<TOKEN_USER*>(token_user.get())->User.Sid;
}

// Milliseconds left until deadline (a GetTickCount value), 0 when it has passed.
DWORD Remaining(DWORD deadline) {
  // The signed difference survives GetTickCount wrapping: with deadline 100 and tick 4294967290 it
  // is 106 ms. A tick 5 ms past the deadline gives -5, hence 0.
  const auto left = static_cast<std::int32_t>(deadline - ::GetTickCount());
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

}  // namespace

// Any failure gives an empty string. CreateInstance then refuses to make a pipe, and LocalPipeName
// ends in a bare "-".
std::wstring CurrentUserSidText() {
  const auto token_user = TokenUserOf(::GetCurrentProcess());
  if (!token_user) {
    return {};
  }
  wchar_t* raw_text = nullptr;
  if (!::ConvertSidToStringSidW(SidOf(token_user), &raw_text)) {
    return {};
  }
  const std::unique_ptr<wchar_t, LocalFreeDeleter> text(raw_text);
  // The text is copied into the returned wstring before the deleter frees the system's buffer.
  return text.get();
}

std::wstring LocalPipeName(std::wstring_view what) {
  // LocalPipeName(L"x") gives "\\.\pipe\Skyramp-x-S-1-5-21-…", so users with different SIDs never
  // share a name.
  std::wstring name = L"\\\\.\\pipe\\Skyramp-";
  name.append(what);
  name += L'-';
  name += CurrentUserSidText();
  return name;
}

UniqueHandle MakeManualEvent(bool signalled) {
  return UniqueHandle(::CreateEventW(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr));
}

bool RunningUnderWine() {
  const ::HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports wine_get_version; Windows' does not.
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

bool ProcessIsCurrentUser(DWORD process_id) {
  const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  // A process that is gone, or that cannot be opened for querying, counts as another user.
  if (!process) {
    return false;
  }
  const auto theirs = TokenUserOf(process.get());
  const auto ours = TokenUserOf(::GetCurrentProcess());
  // Both tokens must be read; a failure on either side counts as another user.
  return theirs && ours && ::EqualSid(SidOf(theirs), SidOf(ours));
}

// ---- LocalPipe

LocalPipe::LocalPipe() = default;

// Without a read event the handle is not kept. It closes with the argument, and the object then
// tests false.
LocalPipe::LocalPipe(UniqueHandle pipe) : state_(std::make_unique<State>()) {
  state_->read_event = MakeManualEvent();
  if (state_->read_event) {
    state_->pipe = std::move(pipe);
  }
}

LocalPipe::~LocalPipe() = default;
// Moves move only the State pointer, so a pending read's OVERLAPPED and buffer keep their
// addresses.
LocalPipe::LocalPipe(LocalPipe&& other) noexcept = default;
LocalPipe& LocalPipe::operator=(LocalPipe&& other) noexcept = default;

// Members are destroyed after this body, so the pipe handle is still open for the cancel and for
// the wait on its result.
LocalPipe::State::~State() {
  // The system must not write into the buffer after it is gone.
  if (read_pending) {
    ::CancelIoEx(pipe.get(), &read);
    ::DWORD ignored = 0;
    ::GetOverlappedResult(pipe.get(), &read, &ignored, TRUE);
  }
}

bool LocalPipe::SendAll(std::string_view bytes, DWORD timeout_ms) {
  return SendAll(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                 timeout_ms);
}

// Each pass hands over one overlapped write of at most 64 KiB and waits for it to end.
bool LocalPipe::SendAll(std::span<const std::uint8_t> bytes, DWORD timeout_ms) {
  if (!*this) {
    return false;
  }
  const UniqueHandle event = MakeManualEvent();
  if (!event) {
    return false;
  }
  const HANDLE pipe = state_->pipe.get();
  // One deadline covers every chunk, so timeout_ms bounds the whole send, not each write.
  const DWORD deadline = ::GetTickCount() + timeout_ms;
  while (!bytes.empty()) {
    OVERLAPPED write{};
    write.hEvent = event.get();
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kPipeBufferSize));
    ::DWORD written = 0;
    if (!::WriteFile(pipe, bytes.data(), chunk, nullptr, &write)) {
      if (::GetLastError() != ERROR_IO_PENDING) {
        return false;
      }
      // On timeout the write is cancelled. The waiting GetOverlappedResult below then reports
      // either the bytes that went before the cancel took effect, or a failure.
      if (::WaitForSingleObject(event.get(), Remaining(deadline)) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &write);
      }
    }
    // Zero bytes written also counts as failure, so the loop cannot spin on a pipe that takes
    // nothing.
    if (!::GetOverlappedResult(pipe, &write, &written, TRUE) || written == 0) {
      return false;
    }
    // After a partial write, the rest goes in the next pass.
    bytes = bytes.subspan(written);
  }
  return true;
}

bool LocalPipe::BeginRead() {
  if (!*this) {
    return false;
  }
  State& s = *state_;
  // A second call while a read is pending changes nothing, so a server loop may call BeginRead on
  // every turn.
  if (s.read_pending) {
    return true;
  }
  // FinishRead's span points into this buffer, so it stays valid only until the next BeginRead.
  s.buffer.resize(kReadChunk);
  s.read = OVERLAPPED{};
  s.read.hEvent = s.read_event.get();
  ::ResetEvent(s.read_event.get());
  if (!::ReadFile(s.pipe.get(), s.buffer.data(), kReadChunk, nullptr, &s.read)) {
    const DWORD error = ::GetLastError();
    // ERROR_MORE_DATA still leaves a started read whose bytes FinishRead takes.
    if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) {
      return false;
    }
  }
  // Finished at once or not, the event tells; FinishRead takes the result either way.
  s.read_pending = true;
  return true;
}

std::optional<std::span<const std::uint8_t>> LocalPipe::FinishRead() {
  if (!state_ || !state_->read_pending) {
    return std::nullopt;
  }
  State& s = *state_;
  ::DWORD read = 0;
  // The wait flag is TRUE, but callers come here after ReadEvent() is signalled, so it returns at
  // once. read_pending is cleared whatever the outcome, so the next BeginRead starts a fresh read.
  const BOOL ok = ::GetOverlappedResult(s.pipe.get(), &s.read, &read, TRUE);
  s.read_pending = false;
  // Any failure, or a read of zero bytes, is reported as a closed pipe.
  if ((!ok && ::GetLastError() != ERROR_MORE_DATA) || read == 0) {
    return std::nullopt;
  }
  return std::span<const std::uint8_t>(s.buffer.data(), read);
}

PipeWait LocalPipe::Read(std::vector<std::uint8_t>& out, DWORD timeout_ms, HANDLE stop) {
  if (!BeginRead()) {
    return PipeWait::kClosed;
  }
  const HANDLE handles[] = {ReadEvent(), stop};
  // stop is the second handle, so WAIT_OBJECT_0 + 1 means stop. With no stop only the read event
  // is waited on, and every other result is reported as kTimeout.
  const DWORD result = ::WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, timeout_ms);
  if (result != WAIT_OBJECT_0) {
    // The read stays pending: bytes that arrive later are taken by the next call.
    return result == WAIT_OBJECT_0 + 1 ? PipeWait::kStopped : PipeWait::kTimeout;
  }
  const auto bytes = FinishRead();
  if (!bytes) {
    return PipeWait::kClosed;
  }
  // The bytes are appended, so what the caller already holds in out stays in front.
  out.insert(out.end(), bytes->begin(), bytes->end());
  return PipeWait::kReady;
}

// ---- LocalPipeListener

LocalPipeListener::LocalPipeListener(std::wstring name)
    : name_(std::move(name)), connect_event_(MakeManualEvent()) {
  // Without the event no instance is made, and Valid() stays false.
  if (connect_event_) {
    CreateInstance(/*first=*/true);
  }
}

LocalPipeListener::~LocalPipeListener() {
  // A pending ConnectNamedPipe still writes into connect_. It is cancelled and waited for so the
  // system does not touch the OVERLAPPED after it is freed; when connected_ is true it has already
  // ended.
  if (instance_ && !connected_) {
    ::CancelIoEx(instance_.get(), &connect_);
    ::DWORD ignored = 0;
    ::GetOverlappedResult(instance_.get(), &connect_, &ignored, TRUE);
  }
}

bool LocalPipeListener::CreateInstance(bool first) {
  // The old instance is closed first, and connected_ is cleared along with it.
  instance_.reset();
  connected_ = false;
  // Without an instance nothing may look connected, or a server's wait would end at once.
  ::ResetEvent(connect_event_.get());
  // Only this user may open the pipe, with any access.
  const std::wstring sid = CurrentUserSidText();
  if (sid.empty()) {
    return false;
  }
  // A protected DACL (D:P, nothing inherited) with one entry that grants generic all (GA) to this
  // user's SID.
  const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &raw_descriptor, nullptr)) {
    return false;
  }
  const std::unique_ptr<void, LocalFreeDeleter> descriptor(raw_descriptor);
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = descriptor.get();
  attributes.bInheritHandle = FALSE;

  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  // Only the constructor passes first=true; later instances join the pipe this server already
  // created.
  if (first) {
    open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  }
  // With unlimited instances, Accept can make a new one while earlier handed-over instances stay
  // open.
  instance_.reset(::CreateNamedPipeW(
      name_.c_str(), open_mode,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize, 0, &attributes));
  if (!instance_) {
    return false;
  }
  connect_ = OVERLAPPED{};
  connect_.hEvent = connect_event_.get();
  ::ResetEvent(connect_event_.get());
  // A connect that finished at once still sets the event, so WaitAndAccept sees it. Accept then
  // takes its result without blocking.
  if (::ConnectNamedPipe(instance_.get(), &connect_)) {
    ::SetEvent(connect_event_.get());
    return true;
  }
  switch (::GetLastError()) {
    case ERROR_IO_PENDING:
      return true;
    case ERROR_PIPE_CONNECTED:  // a client came between creation and the wait
      connected_ = true;
      ::SetEvent(connect_event_.get());
      return true;
    default:
      // On failure the instance is closed, so Valid() is false and ConnectEvent() stays reset.
      instance_.reset();
      return false;
  }
}

LocalPipe LocalPipeListener::Accept() {
  if (!instance_) {
    return {};
  }
  // When connected_ is true the client arrived before the wait, and there is no overlapped result
  // to collect.
  bool ok = connected_;
  if (!connected_) {
    ::DWORD ignored = 0;
    // This fails when the client connected and left before the result was taken.
    ok = ::GetOverlappedResult(instance_.get(), &connect_, &ignored, TRUE) != FALSE;
  }
  // The instance is moved out before CreateInstance resets instance_. A new one is made even when
  // this client failed, so the listener keeps serving. If that creation fails, instance_ stays
  // null until Renew.
  UniqueHandle connected = std::move(instance_);
  CreateInstance(/*first=*/false);
  if (!ok) {
    return {};
  }
  return LocalPipe(std::move(connected));
}

bool LocalPipeListener::Renew() {
  // Does nothing while an instance already waits.
  return instance_ || CreateInstance(/*first=*/false);
}

PipeWait LocalPipeListener::WaitAndAccept(LocalPipe& out, DWORD timeout_ms, HANDLE stop) {
  const HANDLE handles[] = {connect_event_.get(), stop};
  // Same handle order as Read: WAIT_OBJECT_0 + 1 is stop, and every other result is reported as
  // kTimeout.
  const DWORD result = ::WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, timeout_ms);
  if (result != WAIT_OBJECT_0) {
    return result == WAIT_OBJECT_0 + 1 ? PipeWait::kStopped : PipeWait::kTimeout;
  }
  out = Accept();
  // kClosed covers both a client that left and a handover that failed.
  return out ? PipeWait::kReady : PipeWait::kClosed;
}

// ---- the client

PipeConnection ConnectLocalPipe(const std::wstring& name, DWORD timeout_ms) {
  PipeConnection connection;
  // One deadline covers every retry while the pipe is busy.
  const DWORD deadline = ::GetTickCount() + timeout_ms;
  UniqueHandle pipe;
  for (;;) {
    // Identification only: the server learns who we are but cannot act as us.
    pipe.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                             nullptr));
    if (pipe) {
      break;
    }
    const DWORD error = ::GetLastError();
    // No pipe of that name exists, so no server is running.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      connection.error = PipeConnectError::kNoServer;
      return connection;
    }
    if (error == ERROR_ACCESS_DENIED) {
      connection.error = PipeConnectError::kAccessDenied;
      return connection;
    }
    // Only ERROR_PIPE_BUSY is retried; it means every instance is serving a client.
    if (error != ERROR_PIPE_BUSY) {
      connection.error = PipeConnectError::kFailed;
      return connection;
    }
    const DWORD left = Remaining(deadline);
    // WaitNamedPipeW returns once an instance is free, but another client may take it first, so
    // the loop tries CreateFileW again.
    if (left == 0 || !::WaitNamedPipeW(name.c_str(), left)) {
      connection.error = PipeConnectError::kBusy;
      return connection;
    }
  }
  ::DWORD mode = PIPE_READMODE_BYTE;
  // The read mode is set explicitly to byte mode, as the server creates it.
  if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
    connection.error = PipeConnectError::kFailed;
    return connection;
  }
  // A server that cannot be named is not trusted either.
  ULONG server_process = 0;
  // The check comes before the LocalPipe is handed out, so nothing can be sent to a server run by
  // another user.
  if (!::GetNamedPipeServerProcessId(pipe.get(), &server_process) ||
      !ProcessIsCurrentUser(server_process)) {
    connection.error = PipeConnectError::kOtherUser;
    return connection;
  }
  connection.pipe = LocalPipe(std::move(pipe));
  // LocalPipe drops the handle when it cannot make its read event, and then tests false.
  if (!connection.pipe) {
    connection.error = PipeConnectError::kFailed;
  }
  return connection;
}

}  // namespace platform::win32
