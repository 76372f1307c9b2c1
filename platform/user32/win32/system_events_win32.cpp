// The system's sleep, resume and end-of-session events on Windows. Windows itself sends
// WM_POWERBROADCAST and WM_ENDSESSION to the program's top-level windows, so the platform's
// own source has nothing to add: it never delivers.
#include "platform/core/service_slot.h"
#include "platform/user32/system_events.h"

namespace platform {
namespace {

class WindowsDeliversItself final : public SystemEventSource {
 public:
  void Start(std::function<void(SystemEvent)>) override {}
};

}  // namespace

PLATFORM_DEFINE_SERVICE(SystemEventSource, SystemEventSource, WindowsDeliversItself)

}  // namespace platform
