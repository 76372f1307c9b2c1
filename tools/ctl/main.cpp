// skyramp-ctl: the level and the settings from the command line, Skyramp's window messages,
// and the companion window. It binds vmacpi.dll when it is loaded, as Skyramp does, to read
// the board's levels.
#include <iostream>

#include "biositems/acpi_linked.h"
#include "tools/ctl/ctl_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const biositems::AcpiOperations acpi = biositems::LinkedAcpiOperations();
  return tools::RunCtlTool(args, tools::CtlLinks{&acpi}, std::cout, std::cerr);
}
