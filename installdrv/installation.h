#pragma once
// The driver installation of VmInstallDrv: copies the driver files and runtime libraries from
// the tool's own folder into the system folder and hands the driver installation to the
// maker's library VmInsHelp.dll, also found in the tool's folder. Nothing is reported: failed
// copies are ignored, and a missing or failing library stops the installation quietly.
#include <string>

namespace installdrv {

// Runs the whole installation. True when it reached the library's last step (the tool itself
// does not look at this; tests and diagnostics do).
bool RunInstallation();

// Makes sure a folder exists, creating each missing folder along the path from its fourth
// character on (after the drive part), and sets its attributes to normal. False when a folder
// could not be made.
bool EnsureFolder(const std::wstring& path);

// The 64-bit test: IsWow64Process, looked up by name in "kernel32". The system counts as
// 64-bit when the function reports WOW64 and when it does not exist at all; it counts as
// 32-bit only when the function exists and reports no WOW64. A 64-bit Windows build of the
// tool runs on a 64-bit system by being one: there the function reports no WOW64 (the process
// is native), so it is not asked.
bool Is64BitSystem();

}  // namespace installdrv
