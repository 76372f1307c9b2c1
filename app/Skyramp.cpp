// Skyramp: switches the board's performance level on a hot key, the case's push switch or a
// request of the suite, and shows the new level. The program binds the ACPI channel and the
// service client when it is loaded, so it does not start without them.
#include <iostream>
#include <string>
#include <vector>
#if defined(__GLIBC__)  // defined by the standard headers above
#include <malloc.h>
#endif

#include "app/Program.h"
#include "app/ProgramOptions.h"
#include "app/VemoServiceLinked.h"
#include "biositems/acpi_linked.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // The pictures and the frames of a display are large buffers made and freed now and then.
  // With a fixed threshold they are mapped on their own and go back to the system when freed;
  // glibc would otherwise raise the threshold at the first such free and keep later ones in
  // the heap, so that memory freed after a display stayed with the process.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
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
