// What kind of system this is on Windows.
#include "platform/kernel32/system_info.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {

bool KernelIs64Bit() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
         info.wProcessorArchitecture == 12;  // PROCESSOR_ARCHITECTURE_ARM64
}

void* GetCurrentProcess() {
  return ::GetCurrentProcess();
}

}  // namespace platform
