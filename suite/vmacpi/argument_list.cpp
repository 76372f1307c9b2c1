/*
 * Writes and walks lists of tagged records. Each record is a tag byte followed by a 4-byte integer
 * or NUL-terminated text, and the list ends with ACPI_ARG_END. The writer appends records to a
 * string, and Finish returns a copy with the terminator, so writing may go on. CopyList hands the
 * result to a caller's buffer. The readers walk raw pointers and treat any tag other than integer
 * or text as the end.
 */
#include "suite/vmacpi/argument_list.h"

#include <cstring>

#include "biositems/acpi_channel.h"

namespace vmacpi {
namespace {

unsigned char TagOf(const void* argument) {
  return *static_cast<const unsigned char*>(argument);
}

bool IsRecord(unsigned char tag) {
  return tag == ACPI_ARG_INTEGER || tag == ACPI_ARG_TEXT;
}

}  // namespace

// The integer is stored in native byte order, so each integer record takes 5 bytes.
void ArgumentListWriter::AddInteger(std::uint32_t value) {
  bytes_ += static_cast<char>(ACPI_ARG_INTEGER);
  char data[sizeof value];
  std::memcpy(data, &value, sizeof value);
  bytes_.append(data, sizeof data);
}

void ArgumentListWriter::AddText(std::string_view ansi) {
  bytes_ += static_cast<char>(ACPI_ARG_TEXT);
  // Text is cut at its first NUL so that the record's own NUL ends it: "ab\0c" is stored as the
  // tag, 'a', 'b' and NUL.
  bytes_.append(ansi.substr(0, ansi.find('\0')));
  bytes_ += '\0';
}

std::string ArgumentListWriter::Finish() const {
  std::string list = bytes_;
  list += static_cast<char>(ACPI_ARG_END);
  return list;
}

// For a 12-byte list and *capacity 8, the buffer is untouched, *capacity becomes 12 and the result
// is false. A null buffer works as a size query.
bool CopyList(std::string_view list, void* buffer, std::uint32_t* capacity) {
  if (!capacity) {
    return false;
  }
  const auto needed = static_cast<std::uint32_t>(list.size());
  const bool fits = buffer && list.size() <= *capacity;
  if (fits) {
    std::memcpy(buffer, list.data(), list.size());
  }
  *capacity = needed;
  return fits;
}

std::uint32_t ReadInteger(const void* data) {
  std::uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return value;
}

std::uint32_t ArgCount(const void* list) {
  if (!list) {
    return 0;
  }
  std::uint32_t count = 0;
  // Counting stops at the first tag that is not a record, which is normally the terminator.
  for (const void* argument = list; IsRecord(TagOf(argument)); argument = NextArg(argument)) {
    ++count;
  }
  return count;
}

const void* FirstArg(const void* list) {
  return list;
}

const void* NextArg(const void* argument) {
  if (!argument) {
    return nullptr;
  }
  const auto* tag = static_cast<const unsigned char*>(argument);
  switch (*tag) {
    case ACPI_ARG_INTEGER:
      return tag + 1 + sizeof(std::uint32_t);
    case ACPI_ARG_TEXT: {
      const char* text = reinterpret_cast<const char*>(tag + 1);
      return text + std::strlen(text) + 1;
    }
    default:
      return argument;  // the terminator: no walk passes it
  }
}

const void* ArgData(const void* argument) {
  return argument ? static_cast<const unsigned char*>(argument) + 1 : nullptr;
}

std::uint32_t ArgType(const void* argument) {
  if (!argument) {
    return ACPI_ARG_END;
  }
  const unsigned char tag = TagOf(argument);
  // An unknown tag reads as ACPI_ARG_END, matching how ArgCount and NextArg stop.
  return IsRecord(tag) ? tag : static_cast<std::uint32_t>(ACPI_ARG_END);
}

}  // namespace vmacpi
