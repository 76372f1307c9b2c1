#pragma once
// The walk over the group list of one group: the argument list that AcpiGGrp returns, one
// argument per item in firmware order, whose data is an opaque reference to the item.
#include <cstdint>

#include "biositems/acpi_operations.h"
#include "biositems/padded_buffer.h"

namespace biositems {

class GroupInfoTraverser {
 public:
  explicit GroupInfoTraverser(const AcpiOperations& acpi) : acpi_(acpi) {}

  // Reads the group list into the group buffer (allocated on the first Open and kept).
  bool Open(std::uint32_t group);
  bool AtEnd() const { return position_ >= count_; }
  // One entry on; at the end the position stops at the count and the current argument stays
  // on the last one.
  void Next();
  // The data address of the current argument: the reference AcpiCallMethod takes. Null when
  // there is no current argument.
  const void* CurrentEntry() const;
  // Frees the group buffer; the walk is then at its end.
  void Release();

  std::int32_t position() const { return position_; }
  std::int32_t count() const { return count_; }

 private:
  AcpiOperations acpi_;
  PaddedBuffer buffer_;
  const void* current_ = nullptr;
  std::int32_t position_ = 0;
  std::int32_t count_ = 0;
};

}  // namespace biositems
