// The system version on Windows: Windows' own, or the prefix's registry value where the prefix
// stands in for the system (tests).
#include "platform/kernel32/version.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {

DWORD GetVersion() {
  return win32::UsesPrefixSystem() ? RegistryVersion() : ::GetVersion();
}

}  // namespace platform
