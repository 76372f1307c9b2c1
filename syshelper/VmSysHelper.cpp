// The exports of VmSysHelper ("VmSysHelper.dll").
#include "syshelper/VmSysHelper.h"

#include "syshelper/acpi_library.h"

using syshelper::TheAcpiLibrary;

bool ACPI_InitAndCheckSupport(void) {
  return TheAcpiLibrary().InitAndCheckSupport();
}

// Both arguments are ignored and no channel call is made, so this succeeds even before
// ACPI_InitAndCheckSupport.
bool ACPI_GetGroupInfo(uint32_t, uint32_t) {
  return true;
}

bool ACPI_GetItemValue(uint32_t id, uint32_t* value) {
  return TheAcpiLibrary().GetItemValue(id, value);
}

// The result is the low bit of AcpiSetItem's answer, so it is always 0 or 1.
uint32_t ACPI_SetItemValue(uint32_t id, uint32_t value) {
  return TheAcpiLibrary().SetItemValue(id, value);
}

bool ACPI_UnInitACPI(void) {
  return TheAcpiLibrary().UnInit();
}

bool SupportSkyramp(void) {
  return TheAcpiLibrary().SupportSkyramp();
}
