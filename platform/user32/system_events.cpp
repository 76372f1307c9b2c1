/*
 * Keeps a process-wide list of windows registered for power or session notifications and fans each
 * SystemEvent out to them as window messages. A registration's id comes from a counter and doubles
 * as the opaque handle returned to the caller. Each time the list goes from empty to non-empty,
 * the current event source is started with DeliverSystemEvent, and the source ignores every start
 * after its first. Delivery copies the matching windows under the lock and messages them outside
 * it, so a handler may register or unregister without deadlock.
 */
#include "platform/user32/system_events.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/no_destructor.h"
#include "platform/user32/window.h"

namespace platform {
namespace {

enum class Kind { Power, Session };

struct Registration {
  std::uintptr_t id;
  HWND window;
  Kind kind;
};

class Registrations {
 public:
  // The id of the new registration; 0 for none.
  std::uintptr_t Add(HWND window, Kind kind) {
    // Rejected windows get id 0, which becomes a null handle.
    if (!IsWindowHandle(window)) {
      return 0;
    }
    bool first = false;
    std::uintptr_t id = 0;
    {
      std::lock_guard lock(mutex_);
      first = list_.empty();
      // Pre-increment starts ids at 1, keeping 0 free to mean none.
      id = ++last_id_;
      list_.push_back({id, window, kind});
    }
    // Start runs outside the lock.
    if (first) {
      CurrentSystemEventSource().Start(DeliverSystemEvent);
    }
    return id;
  }

  // Both id and kind must match, so a power handle passed to the session call fails.
  bool Remove(std::uintptr_t id, Kind kind) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(list_.begin(), list_.end(), [&](const Registration& r) {
      return r.id == id && r.kind == kind;
    });
    if (it == list_.end()) {
      return false;
    }
    list_.erase(it);
    return true;
  }

  std::vector<HWND> Windows(Kind kind) const {
    std::lock_guard lock(mutex_);
    std::vector<HWND> windows;
    for (const Registration& r : list_) {
      if (r.kind == kind) {
        windows.push_back(r.window);
      }
    }
    return windows;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Registration> list_;
  std::uintptr_t last_id_ = 0;
};

// Never destroyed: the source's thread may deliver while the process ends.
Registrations& TheRegistrations() {
  // NoDestructor keeps the list alive through process exit.
  static platform::NoDestructor<Registrations> instance;
  return instance.get();
}

template <class Handle>
Handle ToHandle(std::uintptr_t id) {
  // The handle is just the id as a pointer, so id 0 gives null.
  return reinterpret_cast<Handle>(id);
}
template <class Handle>
std::uintptr_t ToId(Handle handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

HPOWERNOTIFY RegisterSuspendResumeNotification(HWND window, DWORD flags) {
  if (flags != DEVICE_NOTIFY_WINDOW_HANDLE) {
    return nullptr;
  }
  return ToHandle<HPOWERNOTIFY>(TheRegistrations().Add(window, Kind::Power));
}

BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY registration) {
  return TheRegistrations().Remove(ToId(registration), Kind::Power) ? 1 : 0;
}

HSESSIONNOTIFY RegisterSessionEndNotification(HWND window) {
  return ToHandle<HSESSIONNOTIFY>(TheRegistrations().Add(window, Kind::Session));
}

BOOL UnregisterSessionEndNotification(HSESSIONNOTIFY registration) {
  return TheRegistrations().Remove(ToId(registration), Kind::Session) ? 1 : 0;
}

void DeliverSystemEvent(SystemEvent event) {
  switch (event) {
    case SystemEvent::Suspending:
      for (const HWND window : TheRegistrations().Windows(Kind::Power)) {
        // Sent: each window's handler finishes before the next, and delivery returns only after
        // all of them, whereas the resume messages below are posted without waiting.
        SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
      }
      break;
    case SystemEvent::Resumed:
      for (const HWND window : TheRegistrations().Windows(Kind::Power)) {
        PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
      }
      break;
    case SystemEvent::SessionEnding:
      for (const HWND window : TheRegistrations().Windows(Kind::Session)) {
        SendMessageW(window, WM_ENDSESSION, 1, 0);
      }
      break;
  }
}

}  // namespace platform
