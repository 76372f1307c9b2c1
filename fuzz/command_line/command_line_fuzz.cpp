// The Windows command-line splitter takes text from anywhere: it must never read outside it,
// and quoting any argument it produced must give that argument back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/core/text.h"
#include "platform/kernel32/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring line =
      platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto arguments = platform::SplitCommandLine(line);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const auto again =
        platform::SplitCommandLine(L"p " + platform::QuoteCommandLineArgument(arguments[i]));
    if (again.size() != 2 || again[1] != arguments[i]) {
      std::abort();
    }
  }
  return 0;
}
