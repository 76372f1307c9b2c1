// Arbitrary bytes as a registry hive file: parsing never fails hard, and whatever it reads
// (values, and the lines it keeps without understanding them) survives a write and a second
// read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/advapi32/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto first = platform::RegistryHive::Parse(bytes);
  const std::string text = first.hive.Serialize();
  const auto second = platform::RegistryHive::Parse(text);
  if (second.hive.Serialize() != text) {
    std::abort();
  }
  return 0;
}
