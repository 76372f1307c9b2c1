#pragma once
// skyramp-bios: lists a board's groups and BIOS items through the BIOS item layer, and gets
// and sets item values over the ACPI channel.
#include <ostream>
#include <string>
#include <vector>

#include "biositems/acpi_operations.h"
#include "suite/vmacpi/vmacpi_extras.h"

namespace tools {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the channel or an item refused
inline constexpr int kExitUsage = 2;   // the command line was wrong
inline constexpr int kExitDenied = 3;  // a write needs more rights than the tool has

// Runs the command line (without the program name); output to out, errors to err. item_name,
// when given, names the items in the listing (the stand-in's VmAcpiItemName).
int RunBiosTool(const std::vector<std::string>& args, const biositems::AcpiOperations& acpi,
                std::ostream& out, std::ostream& err, VmAcpiItemNameFn item_name = nullptr);

}  // namespace tools
