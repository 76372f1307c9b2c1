// Skyramp: switches the board's performance level on a hot key, the case's push switch or a
// request of the suite, and shows the new level. The program binds the ACPI channel and the
// service client when it is loaded, so it does not start without them.
#include <iostream>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/ProgramOptions.h"
#include "app/VemoServiceLinked.h"
#include "biositems/acpi_linked.h"
#include "platform/kernel32/heap.h"

int main(int argc, char** argv) {
  platform::ReturnLargeBlocksToSystem();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto status = skyramp::CheckProgramCommandLine(args, std::cout, std::cerr)) {
    return *status;
  }
  if (const auto status = skyramp::CheckDisplay(std::cerr)) {
    return *status;
  }
  return skyramp::RunSkyramp(
      {biositems::LinkedAcpiOperations(), skyramp::LinkedServiceOperations()});
}
