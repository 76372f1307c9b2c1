#include "suite/service/win32/service_pipe.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/kernel32/win32/local_pipe.h"

namespace vemoservice {

std::wstring ServicePipeName() {
  return platform::win32::LocalPipeName(L"vmsyssvr");
}

}  // namespace vemoservice
