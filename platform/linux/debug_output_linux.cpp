// Debugger output on Linux: standard error, one line per call, as "debug: <text>". Line breaks
// at either end of the text (the system's lines often start with "\n") are dropped.
#include <cstdio>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/service_slot.h"
#include "platform/text.h"

namespace platform {
namespace {

class StandardErrorDebugOutput final : public DebugOutput {
 public:
  void Write(std::wstring_view text) override {
    while (!text.empty() && (text.front() == L'\n' || text.front() == L'\r')) {
      text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
      text.remove_suffix(1);
    }
    const std::string line = "debug: " + WideToUtf8(text) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

PLATFORM_DEFINE_SERVICE(DebugOutput, DebugOutput, StandardErrorDebugOutput)

}  // namespace platform
