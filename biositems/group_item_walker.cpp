/*
 * Drives a GroupInfoTraverser and, for each entry, fetches the item description into a buffer
 * reused across entries. The item id is read from the first argument of that description.
 * CreateItem picks the item class by the id's type code and loads the new item from the current
 * description, so it must follow a successful fetch.
 */
#include "biositems/group_item_walker.h"

#include "biositems/bios_boolean_item.h"
#include "biositems/bios_number_item.h"
#include "biositems/bios_string_item.h"

namespace biositems {

bool GroupItemWalker::Open(std::uint32_t group) {
  // Close on failure also frees the description buffer and resets its size.
  if (!traverser_.Open(group)) {
    Close();
    return false;
  }
  if (!description_) {
    description_ = PaddedBuffer::Allocate(ACPI_LIST_CAPACITY);
    if (!description_) {
      Close();
      return false;
    }
  }
  if (!traverser_.AtEnd()) {
    FetchCurrentEntry();
  }
  return true;
}

bool GroupItemWalker::Next() {
  traverser_.Next();
  // Past the last entry there is nothing to fetch (for an empty or closed walk there never
  // was an entry), so the description and the id stay as they are.
  if (traverser_.AtEnd()) {
    return false;
  }
  return FetchCurrentEntry();
}

bool GroupItemWalker::FetchCurrentEntry() {
  if (!description_) {
    return false;
  }
  // The size is both an input and an output: the previous call left the previous description's
  // size in it, so the capacity is restored here.
  description_size_ = ACPI_LIST_CAPACITY;
  if (acpi_.call_method(traverser_.CurrentEntry(), description_.data(), &description_size_) == 0) {
    return false;
  }
  // Argument 0 of the description is the item id.
  current_id_ = ReadArgInteger(acpi_.get_arg_data(acpi_.first_arg(description_.data())));
  return true;
}

std::unique_ptr<BiosItemW> GroupItemWalker::CreateItem() const {
  std::unique_ptr<BiosItemW> item;
  // Type code 7 makes a boolean item, 8 a string item, and any other code a number item.
  switch (TypeCodeOf(current_id_)) {
    case kStringTypeCode:
      item = std::make_unique<BiosStringItemW>(acpi_);
      break;
    case kBooleanTypeCode:
      item = std::make_unique<BiosBooleanItemW>(acpi_);
      break;
    default:
      item = std::make_unique<BiosNumberItemW>(acpi_);
      break;
  }
  // After Close there is no buffer, so the item is handed out unloaded.
  if (description_) {
    item->LoadRecord(description_.data(), description_size_);
  }
  return item;
}

void GroupItemWalker::Close() {
  traverser_.Release();
  description_.reset();
  description_size_ = 0;
}

}  // namespace biositems
