// Debugger output on Linux: standard error, one line per call, as "debug: <text>".
#include "platform/debug_output.h"
#include "platform/service_slot.h"

namespace platform {
namespace {

class StandardErrorDebugOutput final : public DebugOutput {
 public:
  void Write(std::wstring_view text) override { WriteDebugLineToStandardError(text); }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(DebugOutput, DebugOutput, StandardErrorDebugOutput)

}  // namespace platform
