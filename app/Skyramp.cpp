// Skyramp: switches the board's performance level on a hot key, the case's push switch or a
// request of the suite, and shows the new level. The program binds the ACPI channel and the
// service client when it is loaded, so it does not start without them.
#include "app/Program.h"
#include "app/VemoServiceLinked.h"
#include "biositems/acpi_linked.h"

int main() {
  return skyramp::RunSkyramp(
      {biositems::LinkedAcpiOperations(), skyramp::LinkedServiceOperations()});
}
