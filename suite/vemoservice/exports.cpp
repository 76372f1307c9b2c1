// The service client without a service: no registration succeeds, so Skyramp keeps retrying
// and hears of no level changes made outside it.
#include "app/VemoService.h"

std::int32_t VmSysSvr_RegisterNotify(std::uint32_t, const wchar_t*) {
  return 0;
}

std::int32_t VmSysSvr_UnregisterNotify(std::uint32_t, const wchar_t*) {
  return 0;
}
