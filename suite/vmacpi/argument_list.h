#pragma once
// Argument lists in the channel's record format (biositems/acpi_channel.h): writing them, and
// the four reading operations the channel exports.
#include <cstdint>
#include <string>
#include <string_view>

namespace vmacpi {

class ArgumentListWriter {
 public:
  void AddInteger(std::uint32_t value);
  // The text up to its first NUL, if it has one.
  void AddText(std::string_view ansi);
  // The records written so far and the terminator.
  std::string Finish() const;

 private:
  std::string bytes_;
};

// Copies a finished list into a caller's buffer of *capacity bytes and stores the bytes used
// in *capacity. When it does not fit, nothing is written, *capacity says how many bytes are
// needed and the result is false.
bool CopyList(std::string_view list, void* buffer, std::uint32_t* capacity);

// The 32-bit integer at a data address (not aligned).
std::uint32_t ReadInteger(const void* data);

std::uint32_t ArgCount(const void* list);
const void* FirstArg(const void* list);
const void* NextArg(const void* argument);
const void* ArgData(const void* argument);
std::uint32_t ArgType(const void* argument);

}  // namespace vmacpi
