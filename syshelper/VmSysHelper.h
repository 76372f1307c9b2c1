/* VmSysHelper: BIOS items for host programs over the ACPI channel ("vmacpi.dll"), and the
 * question whether the board supports Skyramp. C linkage; integers are 32-bit, truth values
 * one byte (0 or 1).
 *
 * Call ACPI_InitAndCheckSupport first (it looks for vmacpi.dll in the host program's folder
 * and opens the channel), then the others in any order, and ACPI_UnInitACPI last. The calls
 * may come from several threads; they take turns. */
#ifndef SKYRAMP_SYSHELPER_VMSYSHELPER_H
#define SKYRAMP_SYSHELPER_VMSYSHELPER_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#if defined(_WIN32)
#define VMSYSHELPER_API __declspec(dllexport)
#else
#define VMSYSHELPER_API __attribute__((visibility("default")))
#endif

/* 1: true when the channel is ready. */
VMSYSHELPER_API bool ACPI_InitAndCheckSupport(void);
/* 2: does nothing and returns true. */
VMSYSHELPER_API bool ACPI_GetGroupInfo(uint32_t unused1, uint32_t unused2);
/* 3: true with the item's value at *value; false, *value untouched, on failure or when the
 * channel was never opened. */
VMSYSHELPER_API bool ACPI_GetItemValue(uint32_t id, uint32_t* value);
/* 4: 1 when the firmware took the value, else 0 (also when the channel was never opened). */
VMSYSHELPER_API uint32_t ACPI_SetItemValue(uint32_t id, uint32_t value);
/* 5: releases vmacpi.dll; always true. The next opening loads it again. */
VMSYSHELPER_API bool ACPI_UnInitACPI(void);
/* 6: true when group 15 offers the level item (id 0x0F080001, bit 30 of its flag word
 * clear). Opens the channel when needed. */
VMSYSHELPER_API bool SupportSkyramp(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // SKYRAMP_SYSHELPER_VMSYSHELPER_H
