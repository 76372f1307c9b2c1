#pragma once
// The daemon's socket: a Unix stream socket in the user's runtime folder, spoken to only by
// processes of the same user. Both ends check the other's credentials (SO_PEERCRED).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/linux/unique_fd.h"

namespace vemoservice {

// <runtime folder>/vmsyssvr.socket and the lock file the running daemon holds. The folder is
// made when missing; whether it may be used is the daemon's check (PrivateFolderProblem of
// platform/runtime_folder.h) and the client's (RuntimeFolder).
std::filesystem::path ServiceSocketPath();
std::filesystem::path ServiceLockPath(const std::filesystem::path& socket);

struct Peer {
  pid_t pid = 0;
  uid_t uid = 0;
};
// The process at the other end of a connected socket.
std::optional<Peer> PeerOf(int fd);
bool IsSameUser(const Peer& peer);

// A non-blocking connection to the socket; none when nothing listens there or the listener
// is not of this user.
platform::UniqueFd ConnectToService(const std::filesystem::path& socket);

// Sends all bytes at once without blocking and without SIGPIPE; false when they did not all go.
bool SendAll(int fd, std::string_view bytes);

// Waits until fd is readable, or abort_fd (when not -1) is, or the time is up; true only for
// the first.
bool WaitReadable(int fd, int abort_fd, int timeout_ms);

}  // namespace vemoservice
