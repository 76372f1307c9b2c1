// Debugger output on Linux: standard error, one line per call, as "debug: <text>".
#include "platform/core/service_slot.h"
#include "platform/kernel32/debug_output.h"

namespace platform {
namespace {

class StandardErrorDebugOutput final : public DebugOutput {
 public:
  void Write(std::wstring_view text) override { WriteDebugLineToStandardError(text); }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(DebugOutput, DebugOutput, StandardErrorDebugOutput)

}  // namespace platform
