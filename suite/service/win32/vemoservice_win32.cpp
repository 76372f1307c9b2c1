// The service client library on Windows (VEMOSERVICE.dll). The service daemon and its
// transport are not built for Windows yet, so no service is ever running: a registration
// returns 0, as the client does on Linux when the daemon is not running, and Skyramp keeps
// retrying on its timer while hot keys and the companion window work as usual.
#include "suite/service/vemoservice.h"

std::int32_t VmSysSvr_RegisterNotify(platform::HWND, const wchar_t*) {
  return 0;
}

std::int32_t VmSysSvr_UnregisterNotify(platform::HWND, const wchar_t*) {
  return 0;
}
