#pragma once
// The system version that GetVersion reports. It is the registry value "CurrentVersion"
// ("major.minor" as text) of HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion,
// as on Windows; "6.1" when it is absent, so the overlay is shown. "6.2" turns on toast mode.
#include "platform/api.h"
#include "platform/types.h"

namespace platform {

// Low byte: major version; next byte: minor version.
PLATFORM_API DWORD GetVersion();

}  // namespace platform
