#pragma once
// The service operations of the linked "VEMOSERVICE.dll". Include it only in targets that
// link the library, as the program does.
#include "app/VemoService.h"

namespace skyramp {

inline ServiceOperations LinkedServiceOperations() {
  return {&VmSysSvr_RegisterNotify, &VmSysSvr_UnregisterNotify};
}

}  // namespace skyramp
