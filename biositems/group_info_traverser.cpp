/*
 * Reads one group's list into a buffer that is kept across opens, then walks its arguments with a
 * position that ends at the count. CurrentEntry hands out the data address of the current
 * argument.
 */
#include "biositems/group_info_traverser.h"

#include <limits>

namespace biositems {

bool GroupInfoTraverser::Open(std::uint32_t group) {
  if (!buffer_) {
    buffer_ = PaddedBuffer::Allocate(ACPI_LIST_CAPACITY);
    if (!buffer_) {
      return false;
    }
  }
  std::uint32_t capacity = ACPI_LIST_CAPACITY;
  // The reset comes first, so a failed read leaves the walk at its end with no current argument.
  position_ = 0;
  count_ = 0;
  current_ = nullptr;
  if (acpi_.get_group(group, buffer_.data(), &capacity) == 0) {
    return false;
  }
  const std::uint32_t count = acpi_.get_arg_count(buffer_.data());
  constexpr auto kMaxCount = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  // The count is clamped to the int32 range: 0x80000000 becomes 0x7FFFFFFF.
  count_ = static_cast<std::int32_t>(count < kMaxCount ? count : kMaxCount);
  current_ = acpi_.first_arg(buffer_.data());
  return true;
}

void GroupInfoTraverser::Next() {
  if (position_ < count_) {
    ++position_;
    // The current argument does not move past the last one.
    if (position_ < count_) {
      current_ = acpi_.next_arg(current_);
    }
  }
}

const void* GroupInfoTraverser::CurrentEntry() const {
  return current_ ? acpi_.get_arg_data(current_) : nullptr;
}

void GroupInfoTraverser::Release() {
  buffer_.reset();
  current_ = nullptr;
  position_ = 0;
  count_ = 0;
}

}  // namespace biositems
