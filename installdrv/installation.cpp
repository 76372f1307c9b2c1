/*
 * Copies the driver files and runtime DLLs from the running executable's folder into the system
 * drivers folder, then loads VmInsHelp.dll from that same folder and drives it. RunInstallation
 * does the copies and, once the source folder is known to exist, calls RunLibrarySteps whatever
 * the copies did. RunLibrarySteps owns the loaded module through LoadedLibrary and binds every
 * export into InsHelp before it calls any of them. The library must see init first, then the
 * product-info check, the driver installs, and uninit last. EnsureFolder and Is64BitSystem are
 * helpers used along the way.
 */
#include "installdrv/installation.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/kernel32/clock.h"
#include "platform/kernel32/code_page.h"
#include "platform/kernel32/files.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process_info.h"
#include "platform/kernel32/system_info.h"
#include "platform/shell32/shell.h"
#include "suite/vminshelp/vminshelp_api.h"

namespace installdrv {
namespace {

using platform::DWORD;

constexpr DWORD kFinalWaitMs = 1000;
constexpr std::size_t kPathCapacity = 260;  // MAX_PATH

// The eight operations of VmInsHelp.dll, bound by name.
struct InsHelp {
  // All members start null, so a partly failed Bind leaves the missing ones null.
  vminshelp::InitInstallHelpFn init = nullptr;
  vminshelp::UninitInstallHelpFn uninit = nullptr;
  vminshelp::GetProductInfoFn get_product_info = nullptr;
  vminshelp::InstallAcpiDrvFn install_acpi = nullptr;
  vminshelp::InstallIoDrvFn install_io = nullptr;
  vminshelp::InstallServiceProviderFn install_service_provider = nullptr;
  vminshelp::InstallQuillProviderFn install_quill = nullptr;
  vminshelp::IsQuillSupportedFn is_quill_supported = nullptr;

  bool Bind(platform::HMODULE module) {
    using platform::GetProc;
    init = GetProc<vminshelp::InitInstallHelpFn>(module, "InitInstallHelp");
    uninit = GetProc<vminshelp::UninitInstallHelpFn>(module, "UninitInstallHelp");
    get_product_info = GetProc<vminshelp::GetProductInfoFn>(module, "GetProductInfo");
    install_acpi = GetProc<vminshelp::InstallAcpiDrvFn>(module, "InstallAcpiDrv");
    install_io = GetProc<vminshelp::InstallIoDrvFn>(module, "InstallIoDrv");
    install_service_provider =
        GetProc<vminshelp::InstallServiceProviderFn>(module, "InstallServiceProvider");
    install_quill = GetProc<vminshelp::InstallQuillProviderFn>(module, "InstallQuillProvider");
    is_quill_supported = GetProc<vminshelp::IsQuillSupportedFn>(module, "IsQuillSupported");
    // Bind fails if any one of the eight exports is missing, and then none of them is called.
    return init && uninit && get_product_info && install_acpi && install_io &&
           install_service_provider && install_quill && is_quill_supported;
  }
};

// Releases the library when the installation leaves it, however it leaves.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(platform::HMODULE module) : module_(module) {}
  ~LoadedLibrary() {
    // A failed LoadLibraryW gives a null module, which is not freed.
    if (module_) {
      platform::FreeLibrary(module_);
    }
  }
  // Copying is deleted so that the module is freed exactly once.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  platform::HMODULE get() const { return module_; }

 private:
  platform::HMODULE module_;
};

std::wstring SourceFolder() {
  // The buffer is zero-filled, so it is a terminated string even when nothing is written into it.
  std::array<wchar_t, kPathCapacity> buffer{};
  platform::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring folder(buffer.data());
  platform::PathRemoveFileSpec(folder);
  // The trailing backslash lets file names be appended directly, as in source + L"VmInsHelp.dll".
  platform::PathAddBackslash(folder);
  return folder;
}

// Copies one file, overwriting, and sets the copy's attributes to normal; failures are ignored.
void CopyInto(const std::wstring& source_folder, const std::wstring& target_folder,
              const wchar_t* name) {
  const std::wstring target = target_folder + name;
  // The last argument 0 tells CopyFileW to overwrite an existing target.
  platform::CopyFileW((source_folder + name).c_str(), target.c_str(), 0);
  platform::SetFileAttributesW(target.c_str(), platform::FILE_ATTRIBUTE_NORMAL);
}

std::string Ansi(const std::wstring& path) {
  return platform::WideToAnsi(path);
}

std::int32_t ReadInt32(const std::array<unsigned char, vminshelp::kProductInfoSize>& record,
                       std::size_t offset) {
  std::int32_t value = 0;
  // memcpy reads the field at any offset without an alignment requirement; the byte order is the
  // machine's.
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

// Steps 4 to 11: the library's part. Returns true when it ran to its end.
bool RunLibrarySteps(const std::wstring& source) {
  LoadedLibrary library(platform::LoadLibraryW((source + L"VmInsHelp.dll").c_str()));
  if (!library.get()) {
    // On a load failure the pause still happens; on a bind failure it does not.
    platform::Sleep(kFinalWaitMs);
    return false;
  }
  InsHelp help;
  if (!help.Bind(library.get())) {
    return false;
  }
  if (help.init() == 0) {
    // Once init has been called, every way out calls uninit.
    help.uninit();
    return false;
  }
  std::array<unsigned char, vminshelp::kProductInfoSize> record{};
  const std::uint32_t size = vminshelp::kProductInfoSize;
  // Before the call, the record's first four bytes hold its own size.
  std::memcpy(record.data(), &size, sizeof size);
  if (help.get_product_info(record.data()) == 0 ||
      ReadInt32(record, vminshelp::kProductIdOffset) == 0) {
    help.uninit();
    return false;
  }

  // Whatever install_io returns, the steps go on.
  help.install_io(Ansi(source).c_str());

  bool acpi_failed = false;
  if (ReadInt32(record, vminshelp::kAcpiDriverOffset) > 0) {
    const std::wstring acpi = source + (Is64BitSystem() ? L"Acpi64" : L"Acpi");
    const std::int32_t result = help.install_acpi(Ansi(acpi).c_str());
    // Results 0 and 2 count as success; any other value, for example 1, marks the ACPI install as
    // failed and skips the Quill provider.
    acpi_failed = result != 0 && result != 2;
  }
  // When no ACPI driver is asked for, acpi_failed stays false, so the Quill check still runs.
  if (!acpi_failed && help.is_quill_supported() == 1) {
    help.install_quill(Ansi(source + L"QVLM\\").c_str());
  }
  help.uninit();
  // The pause runs before LoadedLibrary frees the module when the function returns.
  platform::Sleep(kFinalWaitMs);
  return true;
}

}  // namespace

bool EnsureFolder(const std::wstring& path) {
  if (platform::PathFileExistsW(path.c_str())) {
    platform::SetFileAttributesW(path.c_str(), platform::FILE_ATTRIBUTE_NORMAL);
    return true;
  }
  // Starting at index 3 skips the separator of the drive root. For "C:\A\B\" the loop makes "C:\A"
  // and then "C:\A\B"; without a trailing backslash the last folder is not made, and the check
  // after the loop returns false.
  for (std::size_t i = 3; i < path.size(); ++i) {
    if (path[i] != L'\\') {
      continue;
    }
    const std::wstring part = path.substr(0, i);
    if (!platform::PathFileExistsW(part.c_str()) && !platform::CreateDirectoryW(part.c_str())) {
      return false;
    }
  }
  if (!platform::PathFileExistsW(path.c_str())) {
    return false;
  }
  platform::SetFileAttributesW(path.c_str(), platform::FILE_ATTRIBUTE_NORMAL);
  return true;
}

bool Is64BitSystem() {
#if defined(_WIN64)
  return true;
#else
  const platform::HMODULE kernel32 = platform::LoadLibraryW(L"kernel32");
  const auto is_wow64 =
      platform::GetProc<platform::IsWow64ProcessFunction>(kernel32, "IsWow64Process");
  // wow64 starts at 0, so an IsWow64Process call that fails reports a 32-bit system.
  bool wide = true;  // no IsWow64Process at all: a system too old to tell, taken as 64-bit
  if (is_wow64) {
    platform::BOOL wow64 = 0;
    is_wow64(platform::GetCurrentProcess(), &wow64);
    wide = wow64 != 0;
  }
  // This releases the reference taken by LoadLibraryW.
  if (kernel32) {
    platform::FreeLibrary(kernel32);
  }
  return wide;
#endif
}

bool RunInstallation() {
  const std::wstring source = SourceFolder();
  // Without a source folder, neither the copies nor the library steps run.
  if (source.empty() || !platform::PathFileExistsW(source.c_str())) {
    return false;
  }

  std::array<wchar_t, kPathCapacity> system{};
  // Without a system folder there is nowhere to copy to; the library's steps still run.
  if (platform::SHGetSpecialFolderPathW(platform::kNoWindow, system.data(), platform::CSIDL_SYSTEM,
                                        1)) {
    std::wstring drivers(system.data());
    platform::PathAddBackslash(drivers);
    drivers += L"drivers\\";
    CopyInto(source, drivers, L"VmInsHelp32.sys");
    CopyInto(source, drivers, L"VmInsHelp64.sys");

    const std::wstring runtime = drivers + L"MFDLL\\";
    // The runtime path ends with a backslash, so EnsureFolder can make its last folder.
    EnsureFolder(runtime);  // when it cannot be made, the copies below fail quietly
    for (const wchar_t* name : {L"MFC42.DLL", L"MFC42D.DLL", L"msvcrt.dll", L"MSVCRTD.DLL"}) {
      CopyInto(source, runtime, name);
    }
  }
  return RunLibrarySteps(source);
}

}  // namespace installdrv
