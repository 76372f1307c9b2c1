#pragma once
// The messages between the HID service's casesim transport (and the casesim control client)
// and the casesim process. On Linux each message is one packet of a SOCK_SEQPACKET UNIX socket;
// on Windows the same bytes follow one another on a byte-mode named pipe, and the reader finds
// where each ends from its own fields (RequestLengthAtFront, ReplyLengthAtFront):
//   request: version (1), operation, body
//   reply:   version (1), operation of the request, result (1 done, 0 refused), body if done
// Numbers are little-endian; a text is its byte count (u16, or u32 for the long texts of
// Status and Log) followed by its UTF-8 bytes. A packet whose length does not match its
// operation exactly is rejected. The parsers take untrusted bytes and never read outside them.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/types.h"
#include "platform/hid/hid.h"

namespace platform::casesim_wire {

inline constexpr BYTE kVersion = 1;
inline constexpr std::size_t kMaxPacket = 64 * 1024;
inline constexpr std::size_t kMaxPath = 1024;
inline constexpr std::size_t kMaxPaths = 64;
inline constexpr std::size_t kIdentificationSize = 5;

enum class Op : BYTE {
  // The device operations of the HID service. A connection holds at most one open path.
  Enumerate = 0x01,  // reply: the device paths
  Open = 0x02,       // body: path
  Close = 0x03,
  Attributes = 0x04,  // reply: vendor, product, version
  SetFeature = 0x05,  // body: 8 report bytes
  GetFeature = 0x06,  // body: 8 prepared bytes; reply: 8 report bytes
  Flush = 0x07,
  // The control interface of the simulated controller.
  Press = 0x20,
  FailOpening = 0x21,
  FailClosing = 0x22,
  RefuseSetFeatures = 0x23,  // body: count (u32)
  StaySilent = 0x24,         // body: count of get-features (u32)
  SetIdentification = 0x25,  // body: 5 raw bytes
  Unplug = 0x26,
  Plug = 0x27,
  Status = 0x28,  // reply: text
  Log = 0x29,     // reply: text
  Quit = 0x2A,
};

struct Request {
  Op op = Op::Enumerate;
  std::string path;                                        // Open
  FeatureReport report{};                                  // SetFeature, GetFeature
  DWORD count = 0;                                         // RefuseSetFeatures, StaySilent
  std::array<BYTE, kIdentificationSize> identification{};  // SetIdentification
  friend bool operator==(const Request&, const Request&) = default;

  static Request Of(Op op) {
    Request request;
    request.op = op;
    return request;
  }
  static Request WithReport(Op op, const FeatureReport& report) {
    Request request = Of(op);
    request.report = report;
    return request;
  }
};

struct Reply {
  bool done = false;
  std::vector<std::string> paths;  // Enumerate
  HidAttributes attributes;        // Attributes
  FeatureReport report{};          // GetFeature
  std::string text;                // Status, Log
  friend bool operator==(const Reply&, const Reply&) = default;
};

PLATFORM_API bool IsKnownOp(BYTE op);
PLATFORM_API std::vector<BYTE> EncodeRequest(const Request& request);
PLATFORM_API std::optional<Request> ParseRequest(std::span<const BYTE> packet);
// Texts and lists longer than the limits above are cut so that the packet stays valid.
PLATFORM_API std::vector<BYTE> EncodeReply(Op op, const Reply& reply);
// Nullopt unless the packet is a well-formed reply to op.
PLATFORM_API std::optional<Reply> ParseReply(Op op, std::span<const BYTE> packet);

// For readers of a byte stream, where packets follow one another: the length of the whole
// packet at the front of bytes, 0 while bytes hold only its beginning, nullopt when they cannot
// begin a well-formed packet (wrong version or operation, a length over its limit), so that a
// reader never waits for bytes that cannot make sense.
PLATFORM_API std::optional<std::size_t> RequestLengthAtFront(std::span<const BYTE> bytes);
PLATFORM_API std::optional<std::size_t> ReplyLengthAtFront(Op op, std::span<const BYTE> bytes);

}  // namespace platform::casesim_wire
