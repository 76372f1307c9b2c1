// The kind of system on Linux: the kernel's machine name.
#include <sys/utsname.h>

#include <string_view>

#include "platform/kernel32/system_info.h"

namespace platform {

void* GetCurrentProcess() {
  // The pseudo-handle -1, which IsWow64Process compares against.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
}

// When uname fails, the answer is this build's pointer width. Otherwise the machine name must
// equal one of the listed names exactly, and any other name counts as 32-bit.
bool KernelIs64Bit() {
  utsname name{};
  if (uname(&name) != 0) {
    return sizeof(void*) == 8;
  }
  const std::string_view machine(name.machine);
  for (const std::string_view wide :
       {"x86_64", "aarch64", "arm64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64", "sparc64",
        "loongarch64", "ia64", "alpha"}) {
    if (machine == wide) {
      return true;
    }
  }
  return false;
}

BOOL IsWow64Process(void* process, BOOL* wow64) {
  // Answers only for the current process's pseudo-handle with a non-null out pointer; any other
  // call returns 0.
  if (!wow64 || process != GetCurrentProcess()) {
    return 0;
  }
  *wow64 = KernelIs64Bit() ? 1 : 0;
  return 1;
}

}  // namespace platform
