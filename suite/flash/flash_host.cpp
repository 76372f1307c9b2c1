// flash-host: a host program for VmFlashInstall, as the programs that use the library call it.
//   flash-host check                      IsSupported(): the Flash check and, when it fails,
//                                         the install prompt
//   flash-host install <folder> [<ms>]    RunFlashInstall(folder, timeout); prints its result
// The library is loaded by its module name, VmFlashInstall.dll, beside this program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/text.h"
#include "platform/kernel32/code_page.h"
#include "platform/kernel32/modules.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flash-host check | flash-host install <folder> [<timeout ms>]\n");
    return 2;
  }
  platform::HMODULE library = platform::LoadLibraryW(L"VmFlashInstall.dll");
  if (!library) {
    std::fprintf(stderr, "flash-host: cannot load VmFlashInstall.dll\n");
    return 1;
  }
  if (std::strcmp(argv[1], "check") == 0) {
    auto is_supported = platform::GetProc<int (*)()>(library, "IsSupported");
    if (!is_supported) {
      return 1;
    }
    const int result = is_supported();
    std::printf("\nIsSupported: %d\n", result);
    return 0;
  }
  if (std::strcmp(argv[1], "install") == 0 && argc >= 3) {
    auto run = platform::GetProc<int (*)(const char*, unsigned)>(library, "RunFlashInstall");
    if (!run) {
      return 1;
    }
    // The folder is passed as the host got it, converted to the system's code page.
    const std::string folder = platform::WideToAnsi(platform::Utf8ToWide(argv[2]));
    const unsigned timeout =
        argc >= 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 0;
    std::printf("RunFlashInstall: %d\n", run(folder.c_str(), timeout));
    return 0;
  }
  std::fprintf(stderr, "flash-host: unknown command %s\n", argv[1]);
  return 2;
}
