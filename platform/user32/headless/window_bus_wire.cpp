/*
 * Encodes and parses window bus packets. Each starts with a one-byte kind. Posts and sends follow
 * it with four little-endian 32-bit fields: window, message, wparam and lparam. Finds follow it
 * with two presence flags, two 16-bit lengths, then the UTF-16 units of the class name and the
 * caption. An answer is one 32-bit value, and parsing refuses short packets, unknown kinds, bad
 * flags, overlong names and trailing bytes.
 */
#include "platform/user32/headless/window_bus_wire.h"

namespace platform::window_bus {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Take(std::size_t count, std::uint64_t* value) {
    // at_ never passes the size, so the subtraction cannot wrap.
    if (bytes_.size() - at_ < count) {
      return false;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // Little-endian: byte i fills bits 8i to 8i + 7; e.g. bytes 03 02 read as 0x0203.
      v |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
    }
    at_ += count;
    *value = v;
    return true;
  }
  bool Name(bool present, std::size_t length, std::optional<std::u16string>* name) {
    if (!present) {
      // An absent name must carry length 0, or the packet is refused.
      return length == 0;
    }
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i) {
      std::uint64_t unit = 0;
      if (!Take(2, &unit)) {
        return false;
      }
      text.push_back(static_cast<char16_t>(unit));
    }
    *name = std::move(text);
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

std::optional<Request> ParseRequest(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  std::uint64_t kind = 0;
  if (!reader.Take(1, &kind)) {
    return std::nullopt;
  }
  Request request;
  if (kind == static_cast<std::uint8_t>(Kind::kPost) ||
      kind == static_cast<std::uint8_t>(Kind::kSend)) {
    std::uint64_t window = 0;
    std::uint64_t message = 0;
    std::uint64_t wparam = 0;
    std::uint64_t lparam = 0;
    if (!reader.Take(4, &window) || !reader.Take(4, &message) || !reader.Take(4, &wparam) ||
        !reader.Take(4, &lparam)) {
      return std::nullopt;
    }
    request.kind = static_cast<Kind>(kind);
    request.window = static_cast<std::uint32_t>(window);
    request.message = static_cast<std::uint32_t>(message);
    request.wparam = static_cast<std::uint32_t>(wparam);
    // lparam is read back as signed: 0xFFFFFFFF becomes -1.
    request.lparam = static_cast<std::int32_t>(static_cast<std::uint32_t>(lparam));
  } else if (kind == static_cast<std::uint8_t>(Kind::kFind)) {
    std::uint64_t has_class = 0;
    std::uint64_t has_caption = 0;
    std::uint64_t class_length = 0;
    std::uint64_t caption_length = 0;
    // Flags above 1 and lengths over kMaxNameLength fail before any name unit is read.
    if (!reader.Take(1, &has_class) || !reader.Take(1, &has_caption) ||
        !reader.Take(2, &class_length) || !reader.Take(2, &caption_length) || has_class > 1 ||
        has_caption > 1 || class_length > kMaxNameLength || caption_length > kMaxNameLength ||
        !reader.Name(has_class == 1, class_length, &request.class_name) ||
        !reader.Name(has_caption == 1, caption_length, &request.caption)) {
      return std::nullopt;
    }
    request.kind = Kind::kFind;
  } else {
    return std::nullopt;
  }
  if (!reader.AtEnd()) {
    return std::nullopt;
  }
  return request;
}

std::vector<std::uint8_t> EncodeRequest(const Request& request) {
  std::vector<std::uint8_t> out;
  Put(out, static_cast<std::uint8_t>(request.kind), 1);
  // Posts and sends share one layout and differ only in the kind byte.
  if (request.kind != Kind::kFind) {
    Put(out, request.window, 4);
    Put(out, request.message, 4);
    Put(out, request.wparam, 4);
    Put(out, static_cast<std::uint32_t>(request.lparam), 4);
    return out;
  }
  const std::size_t class_length = request.class_name ? request.class_name->size() : 0;
  const std::size_t caption_length = request.caption ? request.caption->size() : 0;
  // An overlong name gives an empty packet, which FindForeign takes as failure.
  if (class_length > kMaxNameLength || caption_length > kMaxNameLength) {
    return {};
  }
  Put(out, request.class_name ? 1 : 0, 1);
  Put(out, request.caption ? 1 : 0, 1);
  Put(out, class_length, 2);
  Put(out, caption_length, 2);
  // Class name units come before caption units, in the order ParseRequest reads them.
  for (const auto* name : {&request.class_name, &request.caption}) {
    if (*name) {
      for (const char16_t unit : **name) {
        Put(out, unit, 2);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeAnswer(std::uint32_t value) {
  std::vector<std::uint8_t> out;
  Put(out, value, 4);
  return out;
}

std::optional<std::uint32_t> ParseAnswer(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  std::uint64_t value = 0;
  // An answer must be exactly four bytes.
  if (!reader.Take(4, &value) || !reader.AtEnd()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace platform::window_bus
