#pragma once
// The tick count (GetTickCount: milliseconds since an arbitrary start, modulo 2^32) and Sleep.
// Tests replace the clock with a fake whose ticks they set and whose Sleep only advances them.
#include "platform/api.h"
#include "platform/types.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DWORD TickCount() = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
};

PLATFORM_API Clock& CurrentClock();
PLATFORM_API Clock* ReplaceService(Clock* next);

PLATFORM_API DWORD GetTickCount();
PLATFORM_API void Sleep(DWORD milliseconds);

}  // namespace platform
