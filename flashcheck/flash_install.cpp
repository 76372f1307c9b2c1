/*
 * Carries out the two exports. RunInstaller builds the quoted command line and starts the
 * installer with no window, optionally waiting for it. CheckAndPrompt runs FlashCheck, prints a
 * line to stdout on success, and otherwise shows the modal prompt, opening the download page only
 * on OK.
 */
#include "flashcheck/flash_install.h"

#include <cstdio>

#include "flashcheck/download_page.h"
#include "flashcheck/flash_check.h"
#include "flashcheck/install_prompt.h"
#include "platform/kernel32/process.h"
#include "platform/shell32/shell.h"

namespace flashcheck {

std::optional<std::string> InstallerCommandLine(std::string_view folder) {
  if (folder.find('"') != std::string_view::npos) {
    return std::nullopt;
  }
  // Example: folder "C:\x" gives the quoted "C:\x" + kInstallerName followed by " /s".
  std::string line = "\"";
  line += folder;
  line += kInstallerName;
  line += "\" /s";
  if (line.size() > kMaxCommandLine) {
    return std::nullopt;
  }
  return line;
}

std::int32_t RunInstaller(const char* folder, std::uint32_t timeout_ms) {
  // A null folder returns 0 without starting anything.
  if (!folder) {
    return 0;
  }
  const auto line = InstallerCommandLine(folder);
  if (!line) {
    return 0;
  }
  platform::ProcessOptions options;
  options.no_window = true;
  const auto process = platform::CreateProcessA(*line, options);
  if (!process) {
    return 0;
  }
  if (timeout_ms != 0) {
    process->Wait(timeout_ms);  // neither the outcome nor the exit code is used
  }
  return 1;
}

std::int32_t CheckAndPrompt() {
  CFlashInstallPromptDlg prompt;
  if (FlashCheck()) {
    std::fputs("FlashPlayer check OK!", stdout);
    std::fflush(stdout);
    return 1;
  }
  // Any answer other than OK opens nothing, and 1 is still returned.
  if (prompt.DoModal() == platform::IDOK) {
    platform::ShellExecuteW(platform::kNoWindow, L"open", DownloadPage().c_str(), nullptr, nullptr,
                            platform::kShellShowNormal);
  }
  return 1;
}

}  // namespace flashcheck
