#pragma once
// The walk over the items of one group: for each group-list entry in turn it fetches the item
// description (AcpiCallMethod), exposes the item id, and builds a typed item on request.
//
// Calling order: Open, then rounds of AtEnd / CurrentId / CreateItem / Next, then Close. A
// walker may be opened again after Close. Both 4096-byte buffers are allocated once and reused
// for every entry.
#include <cstdint>
#include <memory>

#include "biositems/acpi_operations.h"
#include "biositems/bios_item.h"
#include "biositems/group_info_traverser.h"
#include "biositems/padded_buffer.h"

namespace biositems {

class GroupItemWalker {
 public:
  explicit GroupItemWalker(const AcpiOperations& acpi) : acpi_(acpi), traverser_(acpi) {}

  // True when the group list was read; the first entry's description is then fetched (if the
  // group has an entry). On false the walker is closed.
  bool Open(std::uint32_t group);
  bool AtEnd() const { return traverser_.AtEnd(); }
  // Moves to the next entry and fetches its description; the result of the fetch. Past the
  // last entry nothing is fetched and the result is false.
  bool Next();
  // The id of the last description fetched successfully; 0 before the first.
  std::uint32_t CurrentId() const { return current_id_; }
  // A new item of the current id's type, loaded from the current description. It is handed
  // out also when the description does not load; it then has no positions.
  std::unique_ptr<BiosItemW> CreateItem() const;
  // Frees both buffers.
  void Close();

 private:
  bool FetchCurrentEntry();

  AcpiOperations acpi_;
  GroupInfoTraverser traverser_;
  PaddedBuffer description_;
  std::uint32_t description_size_ = 0;
  std::uint32_t current_id_ = 0;
};

}  // namespace biositems
