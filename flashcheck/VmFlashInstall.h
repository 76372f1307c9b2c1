#pragma once
// VmFlashInstall.dll: what a host program calls.
//   IsSupported()                    checks for Flash Player (its ActiveX control, version 9 or
//                                    newer); when it is missing or too old, asks the user to
//                                    download it and opens the download page. Always 1.
//   RunFlashInstall(folder, timeout) runs "<folder>\install_flash_player_10_active_x.exe /s"
//                                    without a console window and waits up to timeout ms
//                                    (0: no wait). 1 when the installer was started.
// folder is 8-bit text in the system's code page, without a trailing backslash.
#include <cstdint>

#include "platform/core/api.h"

#if defined(_WIN32)
#define VMFLASHINSTALL_CLASS __declspec(dllexport)
#else
#define VMFLASHINSTALL_CLASS __attribute__((visibility("default")))
#endif

SKYRAMP_EXPORT std::int32_t IsSupported();
SKYRAMP_EXPORT std::int32_t RunFlashInstall(const char* folder, std::uint32_t timeout);

// A class without data; only its assignment operator is exported.
class VMFLASHINSTALL_CLASS CVmFlashInstall {
 public:
  CVmFlashInstall& operator=(const CVmFlashInstall& other);
};
