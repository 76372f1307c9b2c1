// The exported operations of the ACPI channel stand-in (vmacpi.so, "vmacpi.dll").
#include "biositems/acpi_channel.h"
#include "suite/vmacpi/argument_list.h"
#include "suite/vmacpi/channel.h"
#include "suite/vmacpi/vmacpi_extras.h"

using vmacpi::TheChannel;

// Every channel export forwards to the single process-wide channel, whose lock serializes the
// calls.
uint32_t AcpiInit(void) {
  return TheChannel().Init();
}

// This form passes no positions pointer, so only the value comes back. AcpiGetItemEx also returns
// the number of positions.
uint32_t AcpiGetItem(uint32_t id, uint32_t* value) {
  return TheChannel().GetItem(id, value, nullptr);
}

uint32_t AcpiGetItemEx(uint32_t id, uint32_t* value, uint32_t* positions) {
  return TheChannel().GetItem(id, value, positions);
}

uint32_t AcpiSetItem(uint32_t id, uint32_t value, uint32_t mode) {
  return TheChannel().SetItem(id, value, mode);
}

uint32_t AcpiGGrp(uint32_t group, void* buffer, uint32_t* capacity) {
  return TheChannel().GetGroup(group, buffer, capacity);
}

uint32_t AcpiCallMethod(const void* entry_data, void* buffer, uint32_t* capacity) {
  return TheChannel().CallMethod(entry_data, buffer, capacity);
}

uint32_t AcpiGetItemBuffer(uint32_t id, void* buffer, uint32_t* capacity) {
  return TheChannel().GetItemBuffer(id, buffer, capacity);
}

uint32_t AcpiMbif(void* buffer, uint32_t* capacity) {
  return TheChannel().BoardInformation(buffer, capacity);
}

uint32_t VmAcpiItemName(uint32_t id, char* buffer, uint32_t* capacity) {
  return TheChannel().ItemName(id, buffer, capacity);
}

// The argument-list readers forward straight to the list functions and do not go through the
// channel or its lock.
uint32_t AcpiGetArgCount(const void* list) {
  return vmacpi::ArgCount(list);
}
const void* AcpiFirstArg(const void* list) {
  return vmacpi::FirstArg(list);
}
const void* AcpiNextArg(const void* arg) {
  return vmacpi::NextArg(arg);
}
const void* AcpiGetArgData(const void* arg) {
  return vmacpi::ArgData(arg);
}
uint32_t AcpiGetArgType(const void* arg) {
  return vmacpi::ArgType(arg);
}
