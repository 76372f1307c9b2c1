/*
 * Starts programs through the current process launcher. The narrow form first turns its text from
 * the ANSI code page into wide text and then takes the same path.
 */
#include "platform/kernel32/process.h"

#include "platform/kernel32/code_page.h"

namespace platform {

std::unique_ptr<Process> CreateProcessW(std::wstring_view command_line,
                                        const ProcessOptions& options) {
  return CurrentProcessLauncher().Start(command_line, options);
}

std::unique_ptr<Process> CreateProcessA(std::string_view command_line,
                                        const ProcessOptions& options) {
  return CurrentProcessLauncher().Start(AnsiToWide(command_line), options);
}

}  // namespace platform
