// The tick count and Sleep of Windows.
#include "platform/clock.h"
#include "platform/service_slot.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/win32/windows_api.h"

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
