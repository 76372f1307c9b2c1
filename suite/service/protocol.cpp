/*
 * Builds and parses the protocol's lines. The Format functions return whole lines with the
 * newline, while the parsers take lines without it and read numbers only through ParseHex32's
 * strict "0x" plus eight hex digits. LineReader collects received bytes, enforces the line limit
 * and the ban on NUL, and gives out complete lines one at a time. Once spoiled, it refuses all
 * further bytes and yields no lines.
 */
#include "suite/service/protocol.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace vemoservice {
namespace {

// "0x" and exactly 8 hexadecimal digits.
std::optional<std::uint32_t> ParseHex32(std::string_view text) {
  // from_chars takes no "0x" prefix, so the prefix is removed first. It accepts lower-case digits
  // too, so "0x0001a2b3" parses, while "0x1A2B3" fails on length.
  if (text.size() != 10 || !text.starts_with("0x")) {
    return std::nullopt;
  }
  text.remove_prefix(2);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string Hex32(std::uint32_t value) {
  char text[16];
  // The buffer holds the 10 characters and the NUL.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

bool IsValidId(std::string_view id) {
  // Only bytes 0x21 to 0x7E pass, so an id holds no space or control byte and can stand as the
  // line's last field.
  return !id.empty() && id.size() <= kMaxIdBytes &&
         std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string FormatRegister(const RegisterRequest& request) {
  return "register " + Hex32(request.window) + " " + request.id + "\n";
}

std::string FormatRegistered() {
  return "registered\n";
}

std::string FormatRefused(std::string_view reason) {
  std::string line = "refused ";
  // "refused " and the newline take 9 bytes, so the line is at most 255 bytes. Bytes outside
  // printable ASCII become '?' so the reason cannot end the line early.
  for (const char c : reason.substr(0, kMaxLineBytes - 10)) {
    line.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return line + "\n";
}

std::string FormatEvent(std::uint32_t code) {
  return "event " + Hex32(code) + "\n";
}

std::optional<RegisterRequest> ParseRegister(std::string_view line) {
  constexpr std::string_view kVerb = "register ";
  if (!line.starts_with(kVerb)) {
    return std::nullopt;
  }
  line.remove_prefix(kVerb.size());
  // The first space splits the window from the id. A further space lands in the id and makes
  // IsValidId fail.
  const auto space = line.find(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  const auto window = ParseHex32(line.substr(0, space));
  const std::string_view id = line.substr(space + 1);
  if (!window || !IsValidId(id)) {
    return std::nullopt;
  }
  return RegisterRequest{*window, std::string(id)};
}

bool IsRegistered(std::string_view line) {
  return line == "registered";
}

std::optional<std::uint32_t> ParseEvent(std::string_view line) {
  constexpr std::string_view kVerb = "event ";
  if (!line.starts_with(kVerb)) {
    return std::nullopt;
  }
  return ParseHex32(line.substr(kVerb.size()));
}

bool LineReader::Append(std::string_view bytes) {
  if (spoiled_) {
    return false;
  }
  pending_.append(bytes);
  // Every line still pending (the last one unfinished) must stay within the limit.
  std::size_t start = 0;
  for (;;) {
    const auto end = pending_.find('\n', start);
    const std::size_t length = (end == std::string::npos ? pending_.size() : end + 1) - start;
    if (length > kMaxLineBytes) {
      spoiled_ = true;
      break;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  // A NUL anywhere in the pending bytes spoils the reader.
  if (pending_.find('\0') != std::string::npos) {
    spoiled_ = true;
  }
  if (spoiled_) {
    pending_.clear();
  }
  return !spoiled_;
}

std::optional<std::string> LineReader::Next() {
  const auto end = pending_.find('\n');
  // A spoiled reader yields nothing.
  if (spoiled_ || end == std::string::npos) {
    return std::nullopt;
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

}  // namespace vemoservice
