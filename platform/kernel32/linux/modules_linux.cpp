// Modules on Linux: dlopen and dlsym, with the name rule of modules.h.
#include <dlfcn.h>

#include <system_error>
#include <vector>

#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/process_info.h"

namespace platform {
namespace {

bool HasFolder(std::wstring_view name) {
  return name.find_first_of(L"\\/") != std::wstring_view::npos;
}

void* OpenFile(const std::filesystem::path& file) {
  const auto found = FindFileIgnoringCase(file);
  if (!found) {
    return nullptr;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(*found, error)) {
    return nullptr;
  }
  return dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
}

class DlModuleLoader final : public ModuleLoader {
 public:
  HMODULE Load(std::wstring_view name) override {
    if (name.empty()) {
      return nullptr;
    }
    if (IsSystemModuleName(name)) {
      return PlatformLibrary();
    }
    const std::wstring file = ModuleFileName(name);
    if (HasFolder(file)) {
      return static_cast<HMODULE>(OpenFile(ToNativePath(file)));
    }
    std::vector<std::filesystem::path> folders = {ToNativePath(ProgramFolder()),
                                                  SystemFolderNative()};
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) {
      folders.push_back(current);
    }
    const std::filesystem::path native_name = ToNativePath(file);
    for (const auto& folder : folders) {
      if (void* handle = OpenFile(folder / native_name)) {
        return static_cast<HMODULE>(handle);
      }
    }
    return static_cast<HMODULE>(dlopen(native_name.c_str(), RTLD_NOW | RTLD_LOCAL));
  }

  void* Find(HMODULE module, const char* export_name) override {
    return dlsym(static_cast<void*>(module), export_name);
  }

  bool Free(HMODULE module) override {
    // The system modules are the platform library, which stays loaded: its handle carries no
    // reference of the caller's to give back.
    if (module == PlatformLibrary()) {
      return true;
    }
    return dlclose(static_cast<void*>(module)) == 0;
  }

  HMODULE Loaded(std::wstring_view name) override {
    if (IsSystemModuleName(name)) {
      return PlatformLibrary();
    }
    const std::wstring file = ModuleFileName(name);
    const std::filesystem::path native = ToNativePath(file);
    // The dynamic loader knows loaded objects by the name they were opened with; a bare name
    // is tried beside the program and in the system folder, as Load looks there first.
    std::vector<std::filesystem::path> candidates;
    if (HasFolder(file)) {
      candidates.push_back(native);
    } else {
      candidates = {ToNativePath(ProgramFolder()) / native, SystemFolderNative() / native, native};
    }
    for (const auto& candidate : candidates) {
      const auto found = FindFileIgnoringCase(candidate);
      if (void* handle = dlopen((found ? *found : candidate).c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(handle);  // NOLOAD counted a reference; the module stays loaded without it
        return static_cast<HMODULE>(handle);
      }
    }
    return nullptr;
  }

 private:
  // The platform library's own handle, found through the address of one of its functions.
  static HMODULE PlatformLibrary() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) || !info.dli_fname) {
      return nullptr;
    }
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
      dlclose(handle);
    }
    return static_cast<HMODULE>(handle);
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(ModuleLoader, ModuleLoader, DlModuleLoader)

}  // namespace platform
