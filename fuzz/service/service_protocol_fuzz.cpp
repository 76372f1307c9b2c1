// Arbitrary bytes as what arrives on the service daemon's socket (at either end), cut into
// reads at 0xFF bytes, and as a buffer of inotify events. The parsers never read outside the
// bytes, every line they take round-trips, and no line passes the length limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "suite/service/linux/level_watch.h"
#include "suite/service/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  vemoservice::ParseInotifyEvents(input);

  vemoservice::LineReader reader;
  std::string_view rest = input;
  while (!rest.empty()) {
    const auto end = rest.find('\xFF');
    const std::string_view chunk = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!reader.Append(chunk)) {
      break;
    }
    while (const auto line = reader.Next()) {
      if (line->size() >= vemoservice::kMaxLineBytes) {
        std::abort();
      }
      if (const auto request = vemoservice::ParseRegister(*line)) {
        const std::string again = vemoservice::FormatRegister(*request);
        if (vemoservice::ParseRegister(std::string_view(again).substr(0, again.size() - 1)) !=
            request) {
          std::abort();
        }
      }
      if (const auto code = vemoservice::ParseEvent(*line)) {
        const std::string again = vemoservice::FormatEvent(*code);
        if (vemoservice::ParseEvent(std::string_view(again).substr(0, again.size() - 1)) != code) {
          std::abort();
        }
      }
      vemoservice::IsRegistered(*line);
    }
  }
  return 0;
}
