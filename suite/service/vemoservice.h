#pragma once
// VEMOSERVICE.dll (VEMOSERVICE.so), the client of the suite's service: a program registers its
// window, and while the service daemon (vmsyssvr) runs, every change of the performance level
// made outside the program arrives at the window as UM_SERVICE_EVENT (1032) with wParam 85
// (MESSAGE_TAG) and lParam LEVEL_EVENT (0xA0060000). Exports in ordinal order:
//   1 VmSysSvr_RegisterNotify    non-zero when the daemon took the registration; 0 when it does
//                                not run (the program tries again later), refused, or the
//                                identifier is not 1 to 128 printable ASCII characters
//   2 VmSysSvr_UnregisterNotify  ends the registration; 1 when there was one, else 0
// Both may be called from any thread. The events are posted from the library's own thread.
#include <cstdint>

#include "platform/core/api.h"
#include "platform/core/types.h"

SKYRAMP_EXPORT std::int32_t VmSysSvr_RegisterNotify(platform::HWND window, const wchar_t* id);
SKYRAMP_EXPORT std::int32_t VmSysSvr_UnregisterNotify(platform::HWND window, const wchar_t* id);

using VmSysSvrRegisterNotifyFn = std::int32_t (*)(platform::HWND, const wchar_t*);
using VmSysSvrUnregisterNotifyFn = std::int32_t (*)(platform::HWND, const wchar_t*);
