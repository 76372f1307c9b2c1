#pragma once
// skyramp-bios: lists a board's groups and BIOS items through the BIOS item layer, and gets
// and sets item values over the ACPI channel.
#include <ostream>
#include <string>
#include <vector>

#include "biositems/acpi_operations.h"

namespace tools {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the channel or an item refused
inline constexpr int kExitUsage = 2;   // the command line was wrong

// Runs the command line (without the program name); output to out, errors to err.
int RunBiosTool(const std::vector<std::string>& args, const biositems::AcpiOperations& acpi,
                std::ostream& out, std::ostream& err);

}  // namespace tools
