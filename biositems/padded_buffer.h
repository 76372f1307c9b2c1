#pragma once
// A zero-filled byte buffer for argument lists, with ACPI_ARGUMENT_LIST_PADDING zero bytes
// after its usable size, so that no walk over its bytes, whatever they are, leaves it.
#include <cstddef>
#include <memory>
#include <new>

#include "biositems/acpi_channel.h"

namespace biositems {

class PaddedBuffer {
 public:
  PaddedBuffer() = default;

  // An empty buffer when the memory cannot be had.
  static PaddedBuffer Allocate(std::size_t size) {
    PaddedBuffer buffer;
    buffer.bytes_.reset(new (std::nothrow) std::byte[size + ACPI_ARGUMENT_LIST_PADDING]());
    if (buffer.bytes_) {
      buffer.size_ = size;
    }
    return buffer;
  }

  explicit operator bool() const { return bytes_ != nullptr; }
  std::byte* data() { return bytes_.get(); }
  const std::byte* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  void reset() {
    bytes_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<std::byte[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace biositems
