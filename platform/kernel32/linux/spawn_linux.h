#pragma once
// Starting a native program with an argument vector (posix_spawn, never a shell), shared by
// the process launcher and the shell opener.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel32/process.h"

namespace platform::linux_detail {

// argv[0] is the program file. Returns the process, or null when it could not be started.
std::unique_ptr<Process> SpawnNative(const std::filesystem::path& program,
                                     const std::vector<std::string>& arguments, bool no_window);

}  // namespace platform::linux_detail
