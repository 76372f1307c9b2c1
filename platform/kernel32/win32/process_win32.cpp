// Starting programs on Windows: CreateProcessW with the command line as it stands (the started
// program splits it itself), waiting with WaitForSingleObject.
#include <string>
#include <vector>

#include "platform/core/service_slot.h"
#include "platform/kernel32/process.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

class WindowsProcess final : public Process {
 public:
  explicit WindowsProcess(win32::UniqueHandle process) : process_(std::move(process)) {}

  WaitResult Wait(DWORD timeout_ms) override {
    switch (::WaitForSingleObject(process_.get(), timeout_ms)) {
      case WAIT_OBJECT_0:
        return WaitResult::Ended;
      case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
      default:
        return WaitResult::Failed;
    }
  }

  std::optional<DWORD> ExitCode() override {
    ::DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code) || code == STILL_ACTIVE) {
      return std::nullopt;
    }
    return code;
  }

 private:
  win32::UniqueHandle process_;
};

class CreateProcessLauncher final : public ProcessLauncher {
 public:
  std::unique_ptr<Process> Start(std::wstring_view command_line,
                                 const ProcessOptions& options) override {
    if (command_line.empty()) {
      return nullptr;
    }
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> text(command_line.begin(), command_line.end());
    text.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE,
                          options.no_window ? CREATE_NO_WINDOW : 0, nullptr, nullptr, &startup,
                          &started)) {
      return nullptr;
    }
    ::CloseHandle(started.hThread);
    return std::make_unique<WindowsProcess>(win32::UniqueHandle(started.hProcess));
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(ProcessLauncher, ProcessLauncher, CreateProcessLauncher)

}  // namespace platform
