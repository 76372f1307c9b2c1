#pragma once
// The packets of the window bus, which carries window messages between programs when no X
// display is used (headless/linux/window_bus.h): one request per connection, little-endian.
//   request  kind (u8: 1 post, 2 send, 3 find)
//            post, send: window (u32), message (u32), wParam (u32), lParam (i32)
//            find: class flag (u8: 1 present), caption flag (u8), class length, caption length
//                  (u16 each, UTF-16 units, at most kMaxNameLength), the class, the caption
//                  (UTF-16LE)
//   answer   send: the result (i32); find: the window (u32, 0: none)
// A post gets no answer. Every length is checked; a packet with bytes left over is refused.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform::window_bus {

inline constexpr std::size_t kMaxNameLength = 256;
inline constexpr std::size_t kMaxPacket = 8 + 2 * 2 * kMaxNameLength;

enum class Kind : std::uint8_t { kPost = 1, kSend = 2, kFind = 3 };

struct Request {
  Kind kind = Kind::kPost;
  std::uint32_t window = 0;
  std::uint32_t message = 0;
  std::uint32_t wparam = 0;
  std::int32_t lparam = 0;
  std::optional<std::u16string> class_name;  // find: nullopt matches every class
  std::optional<std::u16string> caption;     // find: nullopt matches every caption

  bool operator==(const Request&) const = default;
};

PLATFORM_API std::optional<Request> ParseRequest(std::span<const std::uint8_t> bytes);
// Empty when a name is longer than kMaxNameLength.
PLATFORM_API std::vector<std::uint8_t> EncodeRequest(const Request& request);

// The four bytes of an answer (a send's result, a find's window).
PLATFORM_API std::vector<std::uint8_t> EncodeAnswer(std::uint32_t value);
PLATFORM_API std::optional<std::uint32_t> ParseAnswer(std::span<const std::uint8_t> bytes);

}  // namespace platform::window_bus
