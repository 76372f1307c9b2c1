// The window bus's packets: arbitrary bytes as a request and as an answer; whatever parses
// must encode back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/user32/headless/window_bus_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace bus = platform::window_bus;
  const std::span<const uint8_t> bytes(data, size);
  if (const auto request = bus::ParseRequest(bytes)) {
    const std::vector<std::uint8_t> encoded = bus::EncodeRequest(*request);
    if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), data)) {
      std::abort();
    }
  }
  if (const auto answer = bus::ParseAnswer(bytes)) {
    if (bus::EncodeAnswer(*answer) != std::vector<std::uint8_t>(data, data + size)) {
      std::abort();
    }
  }
  return 0;
}
