// The exports of VmFlashInstall.dll.
#include "flashcheck/VmFlashInstall.h"

#include "flashcheck/flash_install.h"

std::int32_t IsSupported() {
  // CheckAndPrompt always returns 1, whatever the check found.
  return flashcheck::CheckAndPrompt();
}

std::int32_t RunFlashInstall(const char* folder, std::uint32_t timeout) {
  // Passes on 1 when the installer started and 0 otherwise.
  return flashcheck::RunInstaller(folder, timeout);
}

// There is no data to copy, so assignment only returns the object itself.
CVmFlashInstall& CVmFlashInstall::operator=(const CVmFlashInstall&) {
  return *this;
}
