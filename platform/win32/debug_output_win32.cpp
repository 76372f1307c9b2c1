// Debugger output on Windows: OutputDebugStringW. With SKYRAMP_DEBUG_OUTPUT=stderr each piece
// is also written to standard error as "debug: <text>", as on Linux (end-to-end tests under
// Wine read it there).
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/debug_output.h"
#include "platform/service_slot.h"
#include "platform/text.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

class WindowsDebugOutput final : public DebugOutput {
 public:
  void Write(std::wstring_view text) override {
    const std::wstring copy(text);
    ::OutputDebugStringW(copy.c_str());
    if (echo_) {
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
  }

 private:
  const bool echo_ = win32::EnvironmentText(L"SKYRAMP_DEBUG_OUTPUT") == L"stderr";
  std::mutex mutex_;
};

}  // namespace

PLATFORM_DEFINE_SERVICE(DebugOutput, DebugOutput, WindowsDebugOutput)

}  // namespace platform
