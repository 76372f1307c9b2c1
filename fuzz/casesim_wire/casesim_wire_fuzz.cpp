// The casesim protocol from both ends: arbitrary bytes as a request and as a reply to every
// operation (whatever parses must encode back to the same message, and a byte-stream reader
// must cut exactly the packets that parse), and as a series of
// packets served by a session over the in-process simulated controller (every reply it sends
// must parse as the reply to its request).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hid/casesim/casesim_wire.h"
#include "suite/casesim/session.h"

namespace {

namespace wire = platform::casesim_wire;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const std::optional<wire::Request> request = wire::ParseRequest(bytes)) {
    Check(wire::ParseRequest(wire::EncodeRequest(*request)) == request);
  }
  const std::optional<std::size_t> request_length = wire::RequestLengthAtFront(bytes);
  Check(!request_length || *request_length == 0 ||
        wire::ParseRequest(bytes.first(*request_length)).has_value());
  Check(!wire::ParseRequest(bytes) || request_length == size);
  for (unsigned op = 0; op < 256; ++op) {
    if (!wire::IsKnownOp(static_cast<uint8_t>(op))) {
      continue;
    }
    if (const std::optional<wire::Reply> reply =
            wire::ParseReply(static_cast<wire::Op>(op), bytes)) {
      Check(wire::ParseReply(static_cast<wire::Op>(op),
                             wire::EncodeReply(static_cast<wire::Op>(op), *reply)) == reply);
    }
    const std::optional<std::size_t> length =
        wire::ReplyLengthAtFront(static_cast<wire::Op>(op), bytes);
    Check(!length || *length == 0 ||
          wire::ParseReply(static_cast<wire::Op>(op), bytes.first(*length)).has_value());
    Check(!wire::ParseReply(static_cast<wire::Op>(op), bytes) || length == size);
  }

  // Packets of up to 255 bytes, each after its length byte.
  casesim::SimulatedHid bus;
  bus.Add();
  casesim::Session session(bus, nullptr);
  std::size_t at = 0;
  for (int packets = 0; packets < 32 && at < size; ++packets) {
    const std::size_t length = std::min<std::size_t>(bytes[at], size - at - 1);
    const std::span<const uint8_t> packet = bytes.subspan(at + 1, length);
    at += 1 + length;
    const std::optional<std::vector<uint8_t>> reply = session.Handle(packet);
    if (reply) {
      const std::optional<wire::Request> request = wire::ParseRequest(packet);
      Check(request && wire::ParseReply(request->op, *reply).has_value());
    }
  }
  return 0;
}
