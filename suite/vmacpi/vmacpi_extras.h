/* Exports of the ACPI channel stand-in beyond the channel's operations, for its own tools
 * (skyramp-bios). The system never calls them. */
#ifndef SKYRAMP_SUITE_VMACPI_EXTRAS_H
#define SKYRAMP_SUITE_VMACPI_EXTRAS_H

#include "biositems/acpi_channel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinal 14. The item's name for people as a NUL-terminated UTF-8 text (for example
 * "platform_profile" or "thinklmi/SecureBoot (Secure Boot)"). 1 on success; 0 for an unknown
 * id, an item without a name (the simulated board's), or a buffer too small, when *capacity
 * tells the bytes needed. */
ACPI_CHANNEL_API uint32_t VmAcpiItemName(uint32_t id, char* buffer, uint32_t* capacity);

typedef uint32_t (*VmAcpiItemNameFn)(uint32_t, char*, uint32_t*);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // SKYRAMP_SUITE_VMACPI_EXTRAS_H
