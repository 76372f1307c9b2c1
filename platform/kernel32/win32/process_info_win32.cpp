// The program file on Windows: GetModuleFileNameW of the process's executable.
#include <string>

#include "platform/core/service_slot.h"
#include "platform/kernel32/process_info.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

class ModuleFile final : public ExecutablePath {
 public:
  std::wstring Get() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) {
        return {};
      }
      if (length < path.size()) {
        path.resize(length);
        return path;
      }
      path.resize(path.size() * 2);
    }
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(ExecutablePath, ExecutablePath, ModuleFile)

}  // namespace platform
