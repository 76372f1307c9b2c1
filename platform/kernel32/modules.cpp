/*
 * Maps module names to native file names and recognises the system modules by name. LoadLibraryW,
 * GetProcAddress, FreeLibrary and GetModuleHandleW reject null arguments and pass the rest to the
 * current module loader.
 */
#include "platform/kernel32/modules.h"

#include "platform/core/text.h"

namespace platform {

std::wstring ModuleFileName(std::wstring_view name) {
#if defined(_WIN32)
  return std::wstring(name);  // Windows loads the ".dll" file itself
#else
  constexpr std::wstring_view kDll = L".dll";
  // The ".dll" test ignores case and the rest of the name keeps its case: "VMACPI.DLL" becomes
  // "VMACPI.so". Other names are returned unchanged.
  if (name.size() >= kDll.size() &&
      EqualsIgnoreCase(name.substr(name.size() - kDll.size()), kDll)) {
    return std::wstring(name.substr(0, name.size() - kDll.size())) + L".so";
  }
  return std::wstring(name);
#endif
}

HMODULE LoadLibraryW(const wchar_t* name) {
  return name ? CurrentModuleLoader().Load(name) : nullptr;
}

void* GetProcAddress(HMODULE module, const char* export_name) {
  return module && export_name ? CurrentModuleLoader().Find(module, export_name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  return module && CurrentModuleLoader().Free(module) ? 1 : 0;
}

bool IsSystemModuleName(std::wstring_view name) {
  // As on Windows, a name without an extension means the ".dll" file.
  const bool has_extension = name.find(L'.') != std::wstring_view::npos;
  // "KERNEL32" matches by itself. A name with a dot must be exactly the system name plus four
  // characters that equal ".dll" ignoring case, so "kernel32.DLL" matches and "kernel32.so" does
  // not.
  for (const std::wstring_view system : {L"user32", L"kernel32", L"gdi32", L"msimg32"}) {
    if (EqualsIgnoreCase(name, system) ||
        (has_extension && name.size() == system.size() + 4 &&
         EqualsIgnoreCase(name.substr(0, system.size()), system) &&
         EqualsIgnoreCase(name.substr(system.size()), std::wstring_view(L".dll")))) {
      return true;
    }
  }
  return false;
}

HMODULE GetModuleHandleW(const wchar_t* name) {
  // An empty name gives null as well as a null pointer.
  return name && *name ? CurrentModuleLoader().Loaded(name) : nullptr;
}

}  // namespace platform
