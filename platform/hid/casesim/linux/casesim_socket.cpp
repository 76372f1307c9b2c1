/*
 * Carries casesim exchanges over a UNIX SOCK_SEQPACKET socket on Linux, where each packet arrives
 * whole, so no length-at-front parsing is needed. The address comes from the setting or from the
 * runtime folder. ConnectCaseSim connects with send and receive timeouts and checks the peer's
 * user. SocketConnection wraps the resulting fd, so each Exchange is one send of the encoded
 * request and one receive parsed against the request's op.
 */
#include "platform/hid/casesim/linux/casesim_socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hid/casesim/casesim_link.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/runtime_folder.h"

namespace platform {

namespace {

class SocketConnection final : public CaseSimConnection {
 public:
  explicit SocketConnection(UniqueFd fd) : fd_(std::move(fd)) {}
  std::optional<casesim_wire::Reply> Exchange(const casesim_wire::Request& request) override {
    return ExchangeWithCaseSim(fd_.get(), request);
  }

 private:
  UniqueFd fd_;
};

}  // namespace

std::filesystem::path CaseSimSocketPath() {
  const std::wstring setting = CaseSimAddressSetting();
  if (!setting.empty()) {
    // The setting, when present, takes precedence over the runtime-folder default.
    return ToNativePath(setting);
  }
  // Without a runtime folder that may be used there is no default place (the folder's check
  // has said why), and nothing is reached.
  const std::optional<std::filesystem::path> folder = RuntimeFolder();
  // An empty path makes ConnectCaseSim fail at once.
  return folder ? *folder / "casesim.sock" : std::filesystem::path();
}

std::string CaseSimAddress() {
  return CaseSimSocketPath().string();
}

std::unique_ptr<CaseSimConnection> ConnectCaseSimAt(const std::string& address) {
  UniqueFd fd = ConnectCaseSim(address);
  if (!fd) {
    return nullptr;
  }
  return std::make_unique<SocketConnection>(std::move(fd));
}

bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The size check makes sure the whole ucred was filled before its uid is compared with this
  // process's effective uid.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == geteuid();
}

UniqueFd ConnectCaseSim(const std::filesystem::path& socket_path) {
  const std::string native = socket_path.string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must keep room for the terminating NUL, which the zeroed address supplies. On Linux
  // it holds 108 bytes, so at most 107 path bytes fit.
  if (native.empty() || native.size() >= sizeof address.sun_path) {
    return {};
  }
  std::memcpy(address.sun_path, native.data(), native.size());
  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) {
    return {};
  }
  // 2000 ms becomes {2 s, 0 µs}. The timeouts make a silent process fail the exchange instead of
  // blocking the caller.
  const timeval timeout{kCaseSimReplyTimeoutMs / 1000, (kCaseSimReplyTimeoutMs % 1000) * 1000};
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  int result;
  // connect is retried when a signal interrupts it.
  do {
    result = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0 || !PeerIsSameUser(fd.get())) {
    return {};
  }
  return fd;
}

bool SendPacket(int fd, std::span<const BYTE> packet) {
  ssize_t sent;
  do {
    // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising SIGPIPE.
    sent = send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // A seqpacket send is all or nothing, so any other count means failure.
  return sent >= 0 && static_cast<std::size_t>(sent) == packet.size();
}

std::optional<std::vector<BYTE>> ReceivePacket(int fd) {
  // One byte more than the largest packet, so that MSG_TRUNC tells an oversized one apart.
  std::vector<BYTE> packet(casesim_wire::kMaxPacket + 1);
  ssize_t received;
  do {
    // With MSG_TRUNC, recv returns the packet's real length even when the packet was longer than
    // the buffer.
    received = recv(fd, packet.data(), packet.size(), MSG_TRUNC);
  } while (received < 0 && errno == EINTR);
  // Zero means the peer closed the socket; a timeout returns -1.
  if (received <= 0 || static_cast<std::size_t>(received) > casesim_wire::kMaxPacket) {
    return std::nullopt;
  }
  packet.resize(static_cast<std::size_t>(received));
  return packet;
}

std::optional<casesim_wire::Reply> ExchangeWithCaseSim(int fd,
                                                       const casesim_wire::Request& request) {
  if (!SendPacket(fd, casesim_wire::EncodeRequest(request))) {
    return std::nullopt;
  }
  const std::optional<std::vector<BYTE>> packet = ReceivePacket(fd);
  if (!packet) {
    return std::nullopt;
  }
  // Parsing against request.op rejects a reply that echoes any other op.
  return casesim_wire::ParseReply(request.op, *packet);
}

}  // namespace platform
