/*
 * Forwards GetTickCount and Sleep to the clock currently installed.
 */
#include "platform/clock.h"

namespace platform {

DWORD GetTickCount() { return CurrentClock().TickCount(); }
void Sleep(DWORD milliseconds) { CurrentClock().Sleep(milliseconds); }

}  // namespace platform
