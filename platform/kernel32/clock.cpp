/*
 * Forwards the tick count, Sleep and SleepUntilWoken to whatever Clock CurrentClock returns at the
 * moment of each call, so a clock a test installs takes effect at once.
 */
#include "platform/kernel32/clock.h"

namespace platform {

DWORD GetTickCount() {
  return CurrentClock().TickCount();
}
void Sleep(DWORD milliseconds) {
  CurrentClock().Sleep(milliseconds);
}
bool SleepUntilWoken(DWORD milliseconds, WakeSignal& wake) {
  return CurrentClock().SleepUntilWoken(milliseconds, wake);
}

}  // namespace platform
