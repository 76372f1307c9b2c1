// install_flash_player_10_active_x.exe, the Flash Player installer, as a stand-in. It does
// what the real installer leaves behind: copies the control (Flash.ocx, found beside the
// installer) into the prefix's system folder under Macromed\Flash\, registers its class
// (HKEY_CLASSES_ROOT\CLSID\{D27CDB6E-...}\InprocServer32) and writes the version value
// "CurrentVersion" = "10,0,32,18" under HKEY_LOCAL_MACHINE\SOFTWARE\Macromedia\FlashPlayer.
// Every run is recorded as one line, its arguments separated by spaces, in
// <prefix>/state/FlashInstaller.log. "/s" is the silent switch: without it the installer also
// tells on standard output what it did. It ends with 0, or 1 when something failed.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/process_info.h"
#include "platform/kernel32/small_files.h"
#include "suite/flash/flash_ids.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  bool silent = false;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      line += ' ';
    }
    line += argv[i];
    silent = silent || platform::EqualsIgnoreCase(std::string_view(argv[i]), "/s");
  }
  platform::AppendToFile(platform::StateFolder() / "FlashInstaller.log", line + '\n');

  const fs::path source = platform::ToNativePath(platform::ProgramFolder()) / "Flash.ocx";
  const fs::path folder = platform::SystemFolderNative() / "Macromed" / "Flash";
  std::error_code error;
  fs::create_directories(folder, error);
  if (!platform::CopyFileAtomically(source, folder / "Flash.ocx")) {
    std::fprintf(stderr, "install_flash_player: cannot copy %s\n", source.string().c_str());
    return 1;
  }
  const std::wstring server = platform::ToWindowsPath(folder / "Flash.ocx");
  auto class_key = platform::RegistryKey::Open(
      platform::RegistryRoot::ClassesRoot,
      L"CLSID\\" + platform::GuidToString(flashcheck::kFlashClass) + L"\\InprocServer32",
      platform::RegistryAccess::Full, true);
  auto version_key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                                 L"SOFTWARE\\Macromedia\\FlashPlayer",
                                                 platform::RegistryAccess::Full, true);
  if (!class_key || !version_key ||
      !class_key->SetValue(L"", platform::RegistryValue::String(server)) ||
      !version_key->SetValue(L"CurrentVersion", platform::RegistryValue::String(L"10,0,32,18"))) {
    std::fprintf(stderr, "install_flash_player: cannot write the registry\n");
    return 1;
  }
  if (!silent) {
    std::printf("Flash Player 10,0,32,18 installed: %s\n", platform::WideToUtf8(server).c_str());
  }
  return 0;
}
