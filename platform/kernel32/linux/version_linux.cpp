#include "platform/version.h"

namespace platform {

DWORD GetVersion() {
  return RegistryVersion();
}

}  // namespace platform
