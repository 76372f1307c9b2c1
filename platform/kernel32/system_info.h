#pragma once
// What kind of system the program runs on: IsWow64Process, which the system's code looks up by
// name in "kernel32" (LoadLibraryW(L"kernel32") gives the platform library, whose C exports
// these two are).
//
// On Linux the question a Windows program asks with it, "is this a 64-bit system?", is
// answered from the kernel: a 32-bit build on a 64-bit kernel runs under WOW64 just as a
// 32-bit program on 64-bit Windows does; a 64-bit build is reported as running under WOW64
// whenever the kernel is 64-bit, so that such a test still sees a 64-bit system. A 32-bit
// kernel reports no WOW64.
#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

using IsWow64ProcessFunction = BOOL(PLATFORM_WINAPI*)(void* process, BOOL* wow64);

#if defined(_WIN32)
// The pseudo handle of the calling process (kernel32's IsWow64Process is found by name).
PLATFORM_API void* GetCurrentProcess();
#else
// The pseudo handle of the calling process (GetCurrentProcess()).
extern "C" PLATFORM_API void* GetCurrentProcess();
// Only the calling process can be asked about; another handle fails.
extern "C" PLATFORM_API BOOL IsWow64Process(void* process, BOOL* wow64);
#endif
// True when the kernel's machine name (uname) is a 64-bit architecture.
PLATFORM_API bool KernelIs64Bit();

}  // namespace platform
