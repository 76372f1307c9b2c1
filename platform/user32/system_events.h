#pragma once
// The system's sleep, resume and end-of-session notifications, as window messages to the
// windows that ask for them.
//
//   RegisterSuspendResumeNotification(window, DEVICE_NOTIFY_WINDOW_HANDLE)
//       WM_POWERBROADCAST with PBT_APMSUSPEND (4) before the system sleeps, sent: the call
//       returns to the system only when the window has handled it, so the program's last
//       commands go out before the machine sleeps. After waking, PBT_APMRESUMEAUTOMATIC (18)
//       and then PBT_APMRESUMESUSPEND (7), posted.
//   RegisterSessionEndNotification(window)
//       WM_ENDSESSION (wParam TRUE, lParam 0), sent, when the user's session ends. (Windows
//       sends it to every top-level window unasked; here a window asks, like for the power
//       events.)
//
// Where the events come from is a replaceable service (SystemEventSource). On Linux it
// watches the login manager, logind, on the system bus (see
// platform/user32/linux/system_events_logind.h); without a system bus (containers, CI) no event
// ever comes. The source starts with the first registration and runs until the process ends.
#include <functional>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

// WM_POWERBROADCAST's events (wParam).
inline constexpr WPARAM PBT_APMSUSPEND = 4;
inline constexpr WPARAM PBT_APMSTANDBY = 5;
inline constexpr WPARAM PBT_APMRESUMECRITICAL = 6;
inline constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
inline constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 18;

// RegisterSuspendResumeNotification's recipient kind: a window.
inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

struct PowerNotifyTag;
using HPOWERNOTIFY = PowerNotifyTag*;
struct SessionNotifyTag;
using HSESSIONNOTIFY = SessionNotifyTag*;

// Null when window is no window or flags is not DEVICE_NOTIFY_WINDOW_HANDLE.
PLATFORM_API HPOWERNOTIFY RegisterSuspendResumeNotification(HWND window, DWORD flags);
PLATFORM_API BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY registration);
// Null when window is no window.
PLATFORM_API HSESSIONNOTIFY RegisterSessionEndNotification(HWND window);
PLATFORM_API BOOL UnregisterSessionEndNotification(HSESSIONNOTIFY registration);

enum class SystemEvent {
  Suspending,     // the system is about to sleep
  Resumed,        // it woke up
  SessionEnding,  // the user's session ends (at most once)
};

class SystemEventSource {
 public:
  virtual ~SystemEventSource() = default;
  // Starts watching, once; later calls do nothing. deliver runs on a thread of the source
  // and returns when the registered windows have been told.
  virtual void Start(std::function<void(SystemEvent)> deliver) = 0;
};

PLATFORM_API SystemEventSource& CurrentSystemEventSource();
PLATFORM_API SystemEventSource* ReplaceService(SystemEventSource* next);

// Tells the registered windows of an event, as the source does.
PLATFORM_API void DeliverSystemEvent(SystemEvent event);

// A window registered for both kinds of notification while the object lives.
class SystemNotificationRegistration {
 public:
  explicit SystemNotificationRegistration(HWND window)
      : power_(RegisterSuspendResumeNotification(window, DEVICE_NOTIFY_WINDOW_HANDLE)),
        session_(RegisterSessionEndNotification(window)) {}
  ~SystemNotificationRegistration() {
    if (power_) {
      UnregisterSuspendResumeNotification(power_);
    }
    if (session_) {
      UnregisterSessionEndNotification(session_);
    }
  }
  SystemNotificationRegistration(const SystemNotificationRegistration&) = delete;
  SystemNotificationRegistration& operator=(const SystemNotificationRegistration&) = delete;

 private:
  HPOWERNOTIFY power_;
  HSESSIONNOTIFY session_;
};

}  // namespace platform
