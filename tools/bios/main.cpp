// skyramp-bios: the BIOS items of the board behind the ACPI channel, from the command line.
// It binds vmacpi.dll when it is loaded, as Skyramp does.
#include <iostream>

#include "biositems/acpi_linked.h"
#include "tools/bios/bios_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::RunBiosTool(args, biositems::LinkedAcpiOperations(), std::cout, std::cerr,
                            &VmAcpiItemName);
}
