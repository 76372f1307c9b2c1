// The program file on Linux: /proc/self/exe.
#include <system_error>

#include "platform/core/service_slot.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process_info.h"

namespace platform {
namespace {

class ProcSelfExe final : public ExecutablePath {
 public:
  std::wstring Get() override {
    std::error_code error;
    // The link names the running program's absolute file, so it comes back as a Z: path; a link
    // that cannot be read gives an empty string.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::wstring() : ToWindowsPath(self);
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(ExecutablePath, ExecutablePath, ProcSelfExe)

}  // namespace platform
