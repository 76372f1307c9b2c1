/*
 * Keeps a fixed table of modules that the library provides itself, each with named exports that
 * point at platform functions. A module's handle is simply the address of its table entry.
 * BuiltinModule hands that address out for a matching name, and FromHandle recognizes it again by
 * comparing it with each entry. FindBuiltinExport then looks an export up by name. A name that
 * contains a path separator never matches a built-in module.
 */
#include "platform/linux/builtin_modules.h"

#include <cstring>

#include "platform/modules.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace platform::linux_detail {
namespace {

struct Export {
  const char* name;
  void* function;
};

struct Builtin {
  const wchar_t* name;
  const Export* exports;
  std::size_t count;
};

const Export kKernel32[] = {
    {"GetCurrentProcess", reinterpret_cast<void*>(&GetCurrentProcess)},
    {"IsWow64Process", reinterpret_cast<void*>(&IsWow64Process)},
};

const Builtin kBuiltins[] = {
    {L"kernel32", kKernel32, sizeof(kKernel32) / sizeof(kKernel32[0])},
};

const Builtin* FromHandle(HMODULE module) {
  for (const Builtin& builtin : kBuiltins) {
    // A handle is a built-in module only when it equals the address of one of the entries.
    if (reinterpret_cast<HMODULE>(const_cast<Builtin*>(&builtin)) == module) {
      return &builtin;
    }
  }
  return nullptr;
}

}  // namespace

HMODULE BuiltinModule(std::wstring_view name) {
  if (name.find_first_of(L"\\/") != std::wstring_view::npos) {
    return nullptr;
  }
  const std::wstring file = ModuleFileName(name);  // "kernel32.dll" -> "kernel32.so"
  for (const Builtin& builtin : kBuiltins) {
    const std::wstring so = std::wstring(builtin.name) + L".so";
    // Either the bare entry name or the entry name with ".so" matches, ignoring case, so
    // "KERNEL32.so" finds the kernel32 entry.
    if (EqualsIgnoreCase(file, builtin.name) || EqualsIgnoreCase(file, so)) {
      return reinterpret_cast<HMODULE>(const_cast<Builtin*>(&builtin));
    }
  }
  return nullptr;
}

bool IsBuiltinModule(HMODULE module) {
  return FromHandle(module) != nullptr;
}

void* FindBuiltinExport(HMODULE module, const char* export_name) {
  const Builtin* builtin = FromHandle(module);
  if (!builtin || !export_name) {
    return nullptr;
  }
  for (std::size_t i = 0; i < builtin->count; ++i) {
    // The comparison is exact and case-sensitive, and the first matching export wins.
    if (std::strcmp(builtin->exports[i].name, export_name) == 0) {
      return builtin->exports[i].function;
    }
  }
  return nullptr;
}

}  // namespace platform::linux_detail
