#pragma once
// Modules that the platform library itself provides, as Windows provides kernel32: loading one
// by its bare name gives a handle whose exports are platform functions.
#include <string_view>

#include "platform/types.h"

namespace platform::linux_detail {

HMODULE BuiltinModule(std::wstring_view name);  // null when the name is not a built-in module
bool IsBuiltinModule(HMODULE module);
void* FindBuiltinExport(HMODULE module, const char* export_name);

}  // namespace platform::linux_detail
