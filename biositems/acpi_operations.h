#pragma once
// The operations of the ACPI channel that the BIOS item layer calls, as a table of entry
// points: Skyramp fills it from the library it is linked with (acpi_linked.h), VmSysHelper
// from the names it resolves at run time, tests with fakes or with the stand-in's functions.
#include <cstdint>
#include <cstring>

#include "biositems/acpi_channel.h"

namespace biositems {

struct AcpiOperations {
  AcpiInitFn init = nullptr;
  AcpiGetItemFn get_item = nullptr;
  AcpiSetItemFn set_item = nullptr;
  AcpiGGrpFn get_group = nullptr;
  AcpiCallMethodFn call_method = nullptr;
  AcpiGetArgCountFn get_arg_count = nullptr;
  AcpiFirstArgFn first_arg = nullptr;
  AcpiNextArgFn next_arg = nullptr;
  AcpiGetArgDataFn get_arg_data = nullptr;
};

// The 32-bit integer at an argument's data address. The data of an integer argument is not
// aligned, so it is copied out byte by byte; no data (a null address) reads as 0.
inline std::uint32_t ReadArgInteger(const void* data) {
  std::uint32_t value = 0;
  if (data) {
    std::memcpy(&value, data, sizeof value);
  }
  return value;
}

}  // namespace biositems
