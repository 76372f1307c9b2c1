#pragma once
// Starting programs (CreateProcessW/A) and waiting for them (WaitForSingleObject). A program is
// started from a command line in the Windows form: the text is split into the program and its
// arguments by the rules of command_line.h and the program is run directly, never through a
// shell, so no character of the text can start anything else.
//
// On Linux the program is the first argument as a Windows path (ToNativePath; found ignoring
// case; a name without an extension also finds "<name>.exe"); a bare name is looked for in the
// caller's program folder, the current folder, the system folder of the prefix and then PATH.
// Without a console window (ProcessOptions::no_window) the program gets no terminal: it starts
// in a session of its own with standard input, output and error on /dev/null. It never
// inherits the caller's other file descriptors, and runs with the caller's environment and
// current folder.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

inline constexpr DWORD kWaitForever = 0xFFFFFFFF;  // INFINITE

enum class WaitResult { Ended, TimedOut, Failed };

struct ProcessOptions {
  bool no_window = false;  // CREATE_NO_WINDOW
};

// A started process. Destroying the object closes the handle; the process goes on running.
class Process {
 public:
  virtual ~Process() = default;
  // Waits at most timeout milliseconds (kWaitForever: no limit) for the process to end.
  virtual WaitResult Wait(DWORD timeout_ms) = 0;
  // The exit code once the process has ended (a process ended by a signal reports 128 + the
  // signal number, as a shell does).
  virtual std::optional<DWORD> ExitCode() = 0;
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Null when the program could not be started (not found, not executable, empty text).
  virtual std::unique_ptr<Process> Start(std::wstring_view command_line,
                                         const ProcessOptions& options) = 0;
};

PLATFORM_API ProcessLauncher& CurrentProcessLauncher();
PLATFORM_API ProcessLauncher* ReplaceService(ProcessLauncher* next);

// CreateProcessW / CreateProcessA without an application name: the command line names the
// program. The narrow form takes the text in the ANSI code page.
PLATFORM_API std::unique_ptr<Process> CreateProcessW(std::wstring_view command_line,
                                                     const ProcessOptions& options = {});
PLATFORM_API std::unique_ptr<Process> CreateProcessA(std::string_view command_line,
                                                     const ProcessOptions& options = {});

}  // namespace platform
