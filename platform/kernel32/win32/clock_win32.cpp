// The tick count and Sleep of Windows.
#include "platform/core/service_slot.h"
#include "platform/kernel32/clock.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

class WindowsClock final : public Clock {
 public:
  DWORD TickCount() override { return ::GetTickCount(); }
  void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(Clock, Clock, WindowsClock)

}  // namespace platform
