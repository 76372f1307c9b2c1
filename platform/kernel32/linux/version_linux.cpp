/*
 * On Linux, GetVersion returns whatever RegistryVersion gives.
 */
#include "platform/kernel32/version.h"

namespace platform {

DWORD GetVersion() {
  return RegistryVersion();
}

}  // namespace platform
