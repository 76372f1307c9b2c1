/* The ACPI channel: the operations of the firmware access library "vmacpi.dll" that the BIOS
 * item layer calls, with C linkage. Skyramp binds them when it is loaded; VmSysHelper resolves
 * them by name at run time. The stand-in in suite/vmacpi defines them.
 *
 * Integers are 32-bit. "Success" is a result whose low bit is set (1); failure is 0.
 *
 * Exports and ordinals (the order of the library's export list):
 *    1 AcpiInit             5 AcpiGGrp            9 AcpiGetArgData     13 AcpiMbif
 *    2 AcpiSetItem          6 AcpiFirstArg       10 AcpiNextArg
 *    3 AcpiGetItem          7 AcpiGetArgCount    11 AcpiCallMethod
 *    4 AcpiGetItemEx        8 AcpiGetArgType     12 AcpiGetItemBuffer
 * AcpiGetItemEx, AcpiGetArgType, AcpiGetItemBuffer and AcpiMbif are never called by the
 * system; VmSysHelper only requires them to be present.
 *
 * Argument lists
 * --------------
 * Group lists, item descriptions and board information are argument lists: a sequence of
 * self-delimiting records, each a tag byte followed by its data, ended by a terminator:
 *    tag 1  a 32-bit integer follows (4 bytes, the machine's byte order, not aligned)
 *    tag 2  a NUL-terminated ANSI text follows (system code page)
 *    tag 0  the terminator; any other tag byte also ends the list
 * An argument is the address of its tag byte; its data is the address of the byte after it.
 * A list never points outside itself, so a byte copy of the filled part is a valid list.
 * AcpiNextArg of the terminator returns the terminator, so no walk passes it.
 *
 * A list taken from untrusted bytes is read safely when the buffer carries at least
 * ACPI_ARGUMENT_LIST_PADDING zero bytes after them: every walk then stops inside the padding
 * at the latest (an integer record that starts in the last byte reaches 4 bytes into it, and
 * an integer read at the terminator that follows reaches 9 bytes in). The BIOS item layer pads
 * every buffer it reads. */
#ifndef SKYRAMP_BIOSITEMS_ACPI_CHANNEL_H
#define SKYRAMP_BIOSITEMS_ACPI_CHANNEL_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <stdint.h>
#endif

#if defined(_WIN32)
#define ACPI_CHANNEL_API __declspec(dllexport)
#else
#define ACPI_CHANNEL_API __attribute__((visibility("default")))
#endif

enum {
  ACPI_ARG_END = 0,
  ACPI_ARG_INTEGER = 1,
  ACPI_ARG_TEXT = 2,
  /* Zero bytes after a list that make every walk over arbitrary bytes stay in the buffer. */
  ACPI_ARGUMENT_LIST_PADDING = 16,
  /* The capacity the item layer offers for a group list or an item description. */
  ACPI_LIST_CAPACITY = 4096,
  /* The mode of AcpiSetItem: take the value and keep it (the only mode the system uses). */
  ACPI_SET_KEEP = 3,
  /* The failure result of AcpiSetItem when the system refused the write for want of rights
   * (the low bit is clear, so callers that test it see a plain failure). */
  ACPI_SET_DENIED = 2
};

/* 1 when the channel is ready. Called before any other operation, and again on every
 * opening of the channel; it picks up a changed board setting. */
ACPI_CHANNEL_API uint32_t AcpiInit(void);

/* Stores the item's current value at *value; success 1. */
ACPI_CHANNEL_API uint32_t AcpiGetItem(uint32_t id, uint32_t* value);

/* Gives the item a new value; mode must be ACPI_SET_KEEP. Success 1; ACPI_SET_DENIED when the
 * system refused the write for want of rights; 0 when the id is unknown, the value is not one
 * of the item's positions, or the value could not be kept. Nothing is half-written. */
ACPI_CHANNEL_API uint32_t AcpiSetItem(uint32_t id, uint32_t value, uint32_t mode);

/* Writes the group list of a group into buffer (at most *capacity bytes) and the bytes used
 * into *capacity. One integer argument per item, in firmware order: an opaque reference that
 * only AcpiCallMethod reads. Nonzero on success; 0 for an unknown group or a small buffer. */
ACPI_CHANNEL_API uint32_t AcpiGGrp(uint32_t group, void* buffer, uint32_t* capacity);

/* Writes the item description of one group-list entry (entry_data: AcpiGetArgData of the
 * entry's argument) into buffer and the bytes used into *capacity. Nonzero on success. */
ACPI_CHANNEL_API uint32_t AcpiCallMethod(const void* entry_data, void* buffer, uint32_t* capacity);

/* The number of arguments before the terminator. */
ACPI_CHANNEL_API uint32_t AcpiGetArgCount(const void* list);
/* The first argument (the terminator for an empty list). */
ACPI_CHANNEL_API const void* AcpiFirstArg(const void* list);
/* The argument after arg; the terminator stays where it is. */
ACPI_CHANNEL_API const void* AcpiNextArg(const void* arg);
/* The address of the argument's data, inside the list. */
ACPI_CHANNEL_API const void* AcpiGetArgData(const void* arg);

/* Checked-only operations. */
/* Like AcpiGetItem, and the number of positions of the item at *positions. */
ACPI_CHANNEL_API uint32_t AcpiGetItemEx(uint32_t id, uint32_t* value, uint32_t* positions);
/* The item description of the first entry with this id, as AcpiCallMethod writes it. */
ACPI_CHANNEL_API uint32_t AcpiGetItemBuffer(uint32_t id, void* buffer, uint32_t* capacity);
/* The board information: an argument list with one text, the board's name. */
ACPI_CHANNEL_API uint32_t AcpiMbif(void* buffer, uint32_t* capacity);
/* The tag of an argument: ACPI_ARG_INTEGER, ACPI_ARG_TEXT or ACPI_ARG_END. */
ACPI_CHANNEL_API uint32_t AcpiGetArgType(const void* arg);

typedef uint32_t (*AcpiInitFn)(void);
typedef uint32_t (*AcpiGetItemFn)(uint32_t, uint32_t*);
typedef uint32_t (*AcpiSetItemFn)(uint32_t, uint32_t, uint32_t);
typedef uint32_t (*AcpiGGrpFn)(uint32_t, void*, uint32_t*);
typedef uint32_t (*AcpiCallMethodFn)(const void*, void*, uint32_t*);
typedef uint32_t (*AcpiGetArgCountFn)(const void*);
typedef const void* (*AcpiFirstArgFn)(const void*);
typedef const void* (*AcpiNextArgFn)(const void*);
typedef const void* (*AcpiGetArgDataFn)(const void*);
typedef uint32_t (*AcpiGetItemExFn)(uint32_t, uint32_t*, uint32_t*);
typedef uint32_t (*AcpiGetItemBufferFn)(uint32_t, void*, uint32_t*);
typedef uint32_t (*AcpiMbifFn)(void*, uint32_t*);
typedef uint32_t (*AcpiGetArgTypeFn)(const void*);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // SKYRAMP_BIOSITEMS_ACPI_CHANNEL_H
