#pragma once
// Loading modules (shared libraries) by name or path and finding their exports by name.
//
// The name rule: the system names modules as Windows files ("HidLink.dll", "VMACPI.DLL");
// a name ending in ".dll" (any case) is looked for as the same name ending in ".so". The file
// is found with FindFileIgnoringCase, so "VMACPI.DLL" finds vmacpi.so. A name with a folder is
// loaded from that folder only. A bare name is looked for, in order, in the program's folder,
// the system folder of the prefix, the current folder, and then by the dynamic loader's own
// search (LD_LIBRARY_PATH, the caller's RUNPATH).
#include <string>
#include <string_view>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;
  virtual HMODULE Load(std::wstring_view name) = 0;
  virtual void* Find(HMODULE module, const char* export_name) = 0;
  virtual bool Free(HMODULE module) = 0;
  // A module that is already loaded, without loading it or counting a reference; null when
  // it is not loaded. See GetModuleHandleW for the system modules.
  virtual HMODULE Loaded(std::wstring_view name) = 0;
};

PLATFORM_API ModuleLoader& CurrentModuleLoader();
PLATFORM_API ModuleLoader* ReplaceService(ModuleLoader* next);

// The native file name that the name rule gives ("HidLink.dll" -> "HidLink.so"; on Windows
// the name itself).
PLATFORM_API std::wstring ModuleFileName(std::wstring_view name);

PLATFORM_API HMODULE LoadLibraryW(const wchar_t* name);
PLATFORM_API void* GetProcAddress(HMODULE module, const char* export_name);
PLATFORM_API BOOL FreeLibrary(HMODULE module);

// A module already loaded into the process, found by name (GetModuleHandleW). The system's
// own modules ("user32.dll", "kernel32.dll", "gdi32.dll", "msimg32.dll", without case) are the
// platform library itself: its C exports are the functions that programs look up by name in
// them (ChangeWindowMessageFilter, UpdateLayeredWindow, ...). Another name finds a module that
// LoadLibraryW loaded, by its file name. The handle needs no FreeLibrary.
PLATFORM_API HMODULE GetModuleHandleW(const wchar_t* name);
// Whether a name is one of the system modules above.
PLATFORM_API bool IsSystemModuleName(std::wstring_view name);

// GetProcAddress typed as the function the caller expects.
template <class Function>
Function GetProc(HMODULE module, const char* export_name) {
  return reinterpret_cast<Function>(GetProcAddress(module, export_name));
}

}  // namespace platform
