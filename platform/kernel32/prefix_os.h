#pragma once
// The system's part of the prefix folders (linux/prefix_linux.cpp, win32/prefix_win32.cpp);
// platform/kernel32/prefix.cpp builds the rest on it.
#include <filesystem>
#include <optional>
#include <string>

namespace platform::os {

// The environment variable as a path; empty when it is not set or empty.
std::filesystem::path EnvironmentPath(const char* name);
// The prefix when SKYRAMP_PREFIX is not set.
std::filesystem::path DefaultPrefixFolder();
// The runtime folder when SKYRAMP_RUNTIME_DIR is not set.
std::filesystem::path DefaultRuntimeFolder();
// The check of runtime_folder.h's PrivateFolderProblem: "<folder> is ..." or nullopt.
std::optional<std::string> PrivateFolderProblem(const std::filesystem::path& folder);

}  // namespace platform::os
