#pragma once
// The system version that GetVersion reports. On Linux it is the registry value "CurrentVersion"
// ("major.minor" as text) of HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion,
// as on Windows; "6.1" when it is absent, so the overlay is shown. "6.2" turns on toast mode.
#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

// Low byte: major version; next byte: minor version. On Linux it is RegistryVersion(); on
// Windows the system's own, except where the prefix stands in for the system (tests,
// SKYRAMP_SYSTEM=prefix): there it is RegistryVersion() too, so tests choose it the same way on
// both systems.
PLATFORM_API DWORD GetVersion();

// The version that the registry value names, 6.1 when it is absent or no version.
PLATFORM_API DWORD RegistryVersion();

}  // namespace platform
