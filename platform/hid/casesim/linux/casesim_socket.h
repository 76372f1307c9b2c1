#pragma once
// The UNIX socket of the casesim process (the simulated case controller): where it is, and
// one request/reply exchange with it. Both ends check that the peer runs as the same user
// (SO_PEERCRED), so neither talks to another user's process.
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/linux/unique_fd.h"
#include "platform/hid/casesim/casesim_link.h"
#include "platform/hid/casesim/casesim_wire.h"

namespace platform {

// CaseSimAddressSetting() (platform/casesim_link.h) as a Windows or native path, or
// RuntimeFolder()/casesim.sock when it is not set (empty when the runtime folder may not be
// used).
PLATFORM_API std::filesystem::path CaseSimSocketPath();

// A connection to the socket whose peer is the same user; an empty fd when there is no such
// process or the peer is somebody else.
PLATFORM_API UniqueFd ConnectCaseSim(const std::filesystem::path& socket);
PLATFORM_API bool PeerIsSameUser(int fd);

// One packet each way. ReceivePacket fails on end of file, a timeout, or a packet longer
// than casesim_wire::kMaxPacket.
PLATFORM_API bool SendPacket(int fd, std::span<const BYTE> packet);
PLATFORM_API std::optional<std::vector<BYTE>> ReceivePacket(int fd);

// Sends the request and parses the reply to it.
PLATFORM_API std::optional<casesim_wire::Reply> ExchangeWithCaseSim(
    int fd, const casesim_wire::Request& request);

}  // namespace platform
