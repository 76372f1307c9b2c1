// The "CurrentVersion" text of Flash Player comes from the registry: reading its major version
// must take any text without reading outside it or overflowing.
#include <cstddef>
#include <cstdint>

#include "flashcheck/flash_check.h"
#include "platform/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text =
      platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  flashcheck::MajorVersionOf(text);
  return 0;
}
