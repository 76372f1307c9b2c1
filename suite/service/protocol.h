#pragma once
// What the service client library (VEMOSERVICE.so) and the service daemon (vmsyssvr) say to
// each other over the daemon's socket: one line per message, ASCII, ending in "\n", at most
// kMaxLineBytes with the newline. One connection carries one registration.
//
//   client -> daemon   "register 0x0001A2B3 7416C3CD-C93B-4555-82FE-3A4C4ECE0084"
//                      the window (8 hex digits) and the registration identifier
//   daemon -> client   "registered"        the registration stands until the connection ends
//                      "refused REASON"    and the daemon closes the connection
//                      "event 0xA0060000"  a service event for the registered window
//
// The bytes come from another process: the parsers take any bytes, never read outside them,
// and answer nullopt for anything but a well-formed line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemoservice {

inline constexpr std::size_t kMaxLineBytes = 256;
// A registration identifier: 1 to 128 bytes of printable ASCII without spaces.
inline constexpr std::size_t kMaxIdBytes = 128;

// The event the daemon reports when the level item changed outside the registered programs.
inline constexpr std::uint32_t LEVEL_EVENT = 0xA0060000;

struct RegisterRequest {
  std::uint32_t window = 0;
  std::string id;

  friend bool operator==(const RegisterRequest&, const RegisterRequest&) = default;
};

bool IsValidId(std::string_view id);

// "0x" and 8 upper-case hexadecimal digits, as the lines carry windows and event codes.
std::string Hex32(std::uint32_t value);

// Lines with their newline.
std::string FormatRegister(const RegisterRequest& request);
std::string FormatRegistered();
std::string FormatRefused(std::string_view reason);
std::string FormatEvent(std::uint32_t code);

// Lines without their newline.
std::optional<RegisterRequest> ParseRegister(std::string_view line);
bool IsRegistered(std::string_view line);
std::optional<std::uint32_t> ParseEvent(std::string_view line);

// Splits the bytes of a connection into lines.
class LineReader {
 public:
  // Adds received bytes; false (and the reader is spoiled) when a line grows beyond
  // kMaxLineBytes or holds a NUL byte.
  bool Append(std::string_view bytes);
  // The next complete line without its newline.
  std::optional<std::string> Next();
  bool spoiled() const { return spoiled_; }

 private:
  std::string pending_;
  bool spoiled_ = false;
};

}  // namespace vemoservice
