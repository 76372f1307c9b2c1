#pragma once
// The tick count (GetTickCount: milliseconds since an arbitrary start, modulo 2^32) and Sleep.
// Tests replace the clock with a fake whose ticks they set and whose Sleep only advances them.
//
// WaitForEvent is a wait for something other than time (a message for the thread) that lasts
// at most a given time of this clock.
//
// SleepUntilWoken is the sleep of a worker thread between two of its cycles: it ends when the
// time has passed or when another thread sets the sleeper's WakeSignal (a Windows thread
// waiting on an event with a timeout). The test clock (testing/fake_clock.h) holds such
// sleepers until the test moves its time past their end.
#include <functional>

#include "platform/core/api.h"
#include "platform/core/types.h"
#include "platform/core/wake_signal.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DWORD TickCount() = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
  // True when the sleep ended because wake was set (it may also have been set meanwhile).
  virtual bool SleepUntilWoken(DWORD milliseconds, WakeSignal& wake) {
    if (wake.IsSet()) {
      return true;
    }
    Sleep(milliseconds);
    return wake.IsSet();
  }
  // Waits at most milliseconds of this clock for an event: wait waits for the event itself,
  // at most the real milliseconds it is given. The real clock gives it the whole time; a
  // test's clock, whose time does not pass by itself, lets it look without waiting and then
  // moves its time on by the whole wait.
  virtual void WaitForEvent(DWORD milliseconds, const std::function<void(DWORD)>& wait) {
    wait(milliseconds);
  }
};

PLATFORM_API Clock& CurrentClock();
PLATFORM_API Clock* ReplaceService(Clock* next);

PLATFORM_API DWORD GetTickCount();
PLATFORM_API void Sleep(DWORD milliseconds);
PLATFORM_API bool SleepUntilWoken(DWORD milliseconds, WakeSignal& wake);

}  // namespace platform
