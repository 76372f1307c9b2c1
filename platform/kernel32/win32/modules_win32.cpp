// Modules on Windows: LoadLibraryW, GetProcAddress, FreeLibrary and GetModuleHandleW, with the
// system's own search order. "user32.dll" and the other system modules are the real ones, with
// one exception: user32's UpdateLayeredWindow is offered as the platform's (layered_window.h),
// which hands the system's windows to user32's and also serves the windows of the headless
// window system, as "user32.dll"'s does on Linux.
#include <cstring>
#include <string>

#include "platform/core/service_slot.h"
#include "platform/kernel32/modules.h"
#include "platform/user32/layered_window.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

class WindowsModuleLoader final : public ModuleLoader {
 public:
  HMODULE Load(std::wstring_view name) override {
    const std::wstring text(name);
    return text.empty() ? nullptr : win32::FromWinHandle<HMODULE>(::LoadLibraryW(text.c_str()));
  }
  void* Find(HMODULE module, const char* export_name) override {
    auto* native = win32::ToWinHandle<::HMODULE>(module);
    if (export_name && std::strcmp(export_name, "UpdateLayeredWindow") == 0 &&
        native == ::GetModuleHandleW(L"user32.dll")) {
      return reinterpret_cast<void*>(&platform::UpdateLayeredWindow);
    }
    return reinterpret_cast<void*>(::GetProcAddress(native, export_name));
  }
  bool Free(HMODULE module) override {
    return ::FreeLibrary(win32::ToWinHandle<::HMODULE>(module)) != 0;
  }
  HMODULE Loaded(std::wstring_view name) override {
    const std::wstring text(name);
    return win32::FromWinHandle<HMODULE>(::GetModuleHandleW(text.c_str()));
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(ModuleLoader, ModuleLoader, WindowsModuleLoader)

}  // namespace platform
