// VmInsHelp.dll, the maker's installation library, as a stand-in: it installs nothing into a
// real system. Each operation answers what the registry tells it to and leaves a trace:
//  - answers: DWORD values under HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\Stand-ins\VmInsHelp named
//    after the operation ("InitInstallHelp", "GetProductInfo", "InstallAcpiDrv",
//    "InstallIoDrv", "InstallServiceProvider", "InstallQuillProvider", "IsQuillSupported";
//    absent: 1 for IsQuillSupported and InitInstallHelp and GetProductInfo, 0 for InstallAcpiDrv,
//    1 for the rest), and the record fields "ProductId" (bytes 4..7, default 0x5199) and
//    "AcpiDriver" (bytes 392..395, signed, default 1);
//  - calls: one line per call, "Name(argument)=result", appended to
//    <prefix>/state/VmInsHelp/calls.log (UTF-8);
//  - installed files: what the real library would install is marked in the prefix's system
//    folder: drivers\VmInsHelp.installed for the I/O driver, the files of the given folder
//    copied into drivers\ and drivers\VmAcpi.installed for the ACPI driver, and
//    QvlmProvider.installed / ServiceProvider.installed for the providers (each file holds the
//    path the operation was given).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/advapi32/registry.h"
#include "platform/core/api.h"
#include "platform/core/text.h"
#include "platform/kernel32/code_page.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/small_files.h"
#include "suite/vminshelp/vminshelp_api.h"

namespace {
namespace fs = std::filesystem;

constexpr wchar_t kAnswersKey[] = L"SOFTWARE\\Skyramp\\Stand-ins\\VmInsHelp";

std::uint32_t Answer(const wchar_t* name, std::uint32_t fallback) {
  return platform::ReadRegistryDword(platform::RegistryRoot::LocalMachine, kAnswersKey, name)
      .value_or(fallback);
}

std::int32_t Result(const wchar_t* name, std::int32_t fallback) {
  return static_cast<std::int32_t>(Answer(name, static_cast<std::uint32_t>(fallback)));
}

std::string Text(const char* ansi) {
  return ansi ? platform::WideToUtf8(platform::AnsiToWide(ansi)) : std::string("(null)");
}

void Log(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const fs::path folder = platform::StateFolder() / "VmInsHelp";
  platform::EnsurePrivateFolder(folder);
  platform::AppendToFile(folder / "calls.log", line + '\n');
}

std::int32_t Logged(const char* name, const std::string& argument, std::int32_t result) {
  Log(std::string(name) + "(" + argument + ")=" + std::to_string(result));
  return result;
}

void Mark(const fs::path& file, const std::string& content) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  platform::WriteFileAtomically(file, content + '\n');
}

fs::path NativeOf(const char* ansi) {
  return platform::ToNativePath(platform::AnsiToWide(ansi));
}

}  // namespace

SKYRAMP_EXPORT std::int32_t InitInstallHelp() {
  return Logged("InitInstallHelp", "", Result(L"InitInstallHelp", 1));
}

SKYRAMP_EXPORT std::int32_t UninitInstallHelp() {
  return Logged("UninitInstallHelp", "", 1);
}

SKYRAMP_EXPORT std::int32_t GetProductInfo(void* record) {
  std::uint32_t size = 0;
  if (record) {
    std::memcpy(&size, record, sizeof size);
  }
  std::int32_t result = Result(L"GetProductInfo", 1);
  if (!record || size < vminshelp::kProductInfoSize) {
    result = 0;  // a record too small for the fields below is refused, as the real one does
  } else if (result != 0) {
    auto* bytes = static_cast<unsigned char*>(record);
    const std::uint32_t product = Answer(L"ProductId", 0x5199);
    const std::uint32_t acpi = Answer(L"AcpiDriver", 1);
    std::memcpy(bytes + vminshelp::kProductIdOffset, &product, sizeof product);
    std::memcpy(bytes + vminshelp::kAcpiDriverOffset, &acpi, sizeof acpi);
  }
  return Logged("GetProductInfo", "size=" + std::to_string(size), result);
}

SKYRAMP_EXPORT std::int32_t InstallIoDrv(const char* path) {
  const std::int32_t result = Result(L"InstallIoDrv", 1);
  if (path) {
    Mark(platform::SystemFolderNative() / "drivers" / "VmInsHelp.installed", Text(path));
  }
  return Logged("InstallIoDrv", Text(path), result);
}

SKYRAMP_EXPORT std::int32_t InstallAcpiDrv(const char* path) {
  const std::int32_t result = Result(L"InstallAcpiDrv", 0);
  if (path && (result == 0 || result == 2)) {
    const fs::path drivers = platform::SystemFolderNative() / "drivers";
    std::error_code error;
    fs::create_directories(drivers, error);
    if (const auto folder = platform::FindFileIgnoringCase(NativeOf(path))) {
      for (fs::directory_iterator it(*folder, error), end; !error && it != end;
           it.increment(error)) {
        if (it->is_regular_file(error)) {
          platform::CopyFileAtomically(it->path(), drivers / it->path().filename());
        }
      }
    }
    Mark(drivers / "VmAcpi.installed", Text(path));
  }
  return Logged("InstallAcpiDrv", Text(path), result);
}

SKYRAMP_EXPORT std::int32_t InstallServiceProvider(const char* path) {
  const std::int32_t result = Result(L"InstallServiceProvider", 1);
  if (path) {
    Mark(platform::SystemFolderNative() / "ServiceProvider.installed", Text(path));
  }
  return Logged("InstallServiceProvider", Text(path), result);
}

SKYRAMP_EXPORT std::int32_t InstallQuillProvider(const char* path) {
  const std::int32_t result = Result(L"InstallQuillProvider", 1);
  if (path) {
    Mark(platform::SystemFolderNative() / "QvlmProvider.installed", Text(path));
  }
  return Logged("InstallQuillProvider", Text(path), result);
}

SKYRAMP_EXPORT std::int32_t IsQuillSupported() {
  return Logged("IsQuillSupported", "", Result(L"IsQuillSupported", 1));
}
