// Debugger output on Windows: OutputDebugStringW. With SKYRAMP_DEBUG_OUTPUT=stderr each piece
// is also written to standard error as "debug: <text>", as on Linux (end-to-end tests under
// Wine read it there).
#include <string>

#include "platform/core/service_slot.h"
#include "platform/kernel32/debug_output.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

class WindowsDebugOutput final : public DebugOutput {
 public:
  void Write(std::wstring_view text) override {
    const std::wstring copy(text);
    ::OutputDebugStringW(copy.c_str());
    if (echo_) {
      WriteDebugLineToStandardError(text);
    }
  }

 private:
  const bool echo_ = win32::EnvironmentText(L"SKYRAMP_DEBUG_OUTPUT") == L"stderr";
};

}  // namespace

PLATFORM_DEFINE_SERVICE(DebugOutput, DebugOutput, WindowsDebugOutput)

}  // namespace platform
