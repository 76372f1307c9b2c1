#pragma once
// The operations table of a module that links the ACPI channel library ("vmacpi.dll") and
// so cannot start without it, as Skyramp does. Include it only in targets that link vmacpi.
#include "biositems/acpi_operations.h"

namespace biositems {

inline AcpiOperations LinkedAcpiOperations() {
  return {&AcpiInit,        &AcpiGetItem,  &AcpiSetItem, &AcpiGGrp,      &AcpiCallMethod,
          &AcpiGetArgCount, &AcpiFirstArg, &AcpiNextArg, &AcpiGetArgData};
}

}  // namespace biositems
