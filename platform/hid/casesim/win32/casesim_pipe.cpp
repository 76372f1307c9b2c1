/*
 * Works out the casesim pipe's name and carries one request/reply exchange over a pipe.
 * CaseSimAddress and ConnectCaseSimAt wrap these for callers that pass UTF-8 addresses.
 * ConnectCaseSimAt opens the pipe within the reply timeout and wraps it in a connection. Each
 * Exchange on that connection is one ExchangeOnPipe on the same pipe, so exchanges on one
 * connection follow one another. ExchangeOnPipe sends the encoded request, then reads until the
 * wire format finds a whole reply at the front of the bytes or the deadline passes.
 */
#include "platform/core/text.h"
#include "platform/hid/casesim/casesim_link.h"

// The Windows SDK last (through local_pipe.h).
#include "platform/hid/casesim/win32/casesim_pipe.h"

namespace platform {
namespace {

constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\";

class CaseSimPipeConnection final : public CaseSimConnection {
 public:
  explicit CaseSimPipeConnection(win32::LocalPipe pipe) : pipe_(std::move(pipe)) {}
  std::optional<casesim_wire::Reply> Exchange(const casesim_wire::Request& request) override {
    return ExchangeOnPipe(pipe_, request);
  }

 private:
  win32::LocalPipe pipe_;
};

}  // namespace

std::wstring CaseSimPipeName() {
  const std::wstring setting = CaseSimAddressSetting();
  if (setting.empty()) {
    return win32::LocalPipeName(L"casesim");
  }
  // The setting must be longer than the prefix, so the bare prefix "\\.\pipe\" gets the prefix
  // again. The comparison ignores case, so "\\.\PIPE\x" passes unchanged. Other text is appended,
  // so "mysim" becomes "\\.\pipe\mysim".
  if (setting.size() > kPipePrefix.size() &&
      EqualsIgnoreCase(std::wstring_view(setting).substr(0, kPipePrefix.size()), kPipePrefix)) {
    return setting;
  }
  return std::wstring(kPipePrefix) + setting;
}

std::optional<casesim_wire::Reply> ExchangeOnPipe(win32::LocalPipe& pipe,
                                                  const casesim_wire::Request& request) {
  const std::vector<BYTE> packet = casesim_wire::EncodeRequest(request);
  if (!pipe.SendAll(std::span<const BYTE>(packet), kCaseSimReplyTimeoutMs)) {
    return std::nullopt;
  }
  // The DWORD sum may wrap past 2^32. The unsigned difference, cast to int32 on each pass, still
  // gives the right time left and turns zero or negative once the deadline is past.
  const ::DWORD deadline = ::GetTickCount() + kCaseSimReplyTimeoutMs;
  std::vector<BYTE> bytes;
  for (;;) {
    // An empty result ends the exchange with failure. A length of 0 means more bytes are needed,
    // and any other value is the size of a complete reply.
    const std::optional<std::size_t> length = casesim_wire::ReplyLengthAtFront(request.op, bytes);
    if (!length) {
      return std::nullopt;
    }
    if (*length != 0) {
      // Nothing may follow a reply: the process answers each request once.
      return *length == bytes.size() ? casesim_wire::ParseReply(request.op, bytes) : std::nullopt;
    }
    const auto left = static_cast<std::int32_t>(deadline - ::GetTickCount());
    // Each pass waits only the time left to the one deadline, so the whole reply must arrive
    // within kCaseSimReplyTimeoutMs of the send. Any result other than kReady fails the exchange.
    if (left <= 0 || pipe.Read(bytes, static_cast<::DWORD>(left)) != win32::PipeWait::kReady) {
      return std::nullopt;
    }
  }
}

std::string CaseSimAddress() {
  return WideToUtf8(CaseSimPipeName());
}

std::unique_ptr<CaseSimConnection> ConnectCaseSimAt(const std::string& address) {
  win32::PipeConnection connection =
      win32::ConnectLocalPipe(Utf8ToWide(address), kCaseSimReplyTimeoutMs);
  // A connect that fails within the timeout leaves the pipe empty, and the caller gets null
  // instead of a connection.
  if (!connection.pipe) {
    return nullptr;
  }
  return std::make_unique<CaseSimPipeConnection>(std::move(connection.pipe));
}

}  // namespace platform
