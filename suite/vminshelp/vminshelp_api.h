#pragma once
// The interface of the installation library VmInsHelp.dll, as VmInstallDrv binds it by name
// (the stand-in beside this header is written to it).
// Every path is 8-bit text in the system's code page; every result a 32-bit signed integer.
#include <cstddef>
#include <cstdint>

namespace vminshelp {

// The product information record that GetProductInfo fills (396 bytes, zero-filled by the
// caller, which sets the size field).
inline constexpr std::uint32_t kProductInfoSize = 396;
inline constexpr std::size_t kProductIdOffset = 4;     // not 0: a product the library knows
inline constexpr std::size_t kAcpiDriverOffset = 392;  // signed; above 0: install the ACPI driver

using InitInstallHelpFn = std::int32_t (*)();
using UninitInstallHelpFn = std::int32_t (*)();
using GetProductInfoFn = std::int32_t (*)(void* record);
using InstallAcpiDrvFn = std::int32_t (*)(const char* path);
using InstallIoDrvFn = std::int32_t (*)(const char* path);
using InstallServiceProviderFn = std::int32_t (*)(const char* path);
using InstallQuillProviderFn = std::int32_t (*)(const char* path);
using IsQuillSupportedFn = std::int32_t (*)();

}  // namespace vminshelp
