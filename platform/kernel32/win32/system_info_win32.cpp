// What kind of system this is, the system version, and thread and process ids on Windows.
#include "platform/kernel32/system_info.h"
#include "platform/kernel32/version.h"
#include "platform/user32/window.h"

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

DWORD GetVersion() {
  return win32::UsesPrefixSystem() ? RegistryVersion() : ::GetVersion();
}

DWORD GetCurrentThreadId() {
  return ::GetCurrentThreadId();
}

DWORD GetCurrentProcessId() {
  return ::GetCurrentProcessId();
}

}  // namespace platform
