// The object model on Windows is COM itself: OleInitialize and CoCreateInstance. The platform's
// GUID and interfaces have COM's layout and calling convention, so the objects pass through.
// Where the prefix stands in for the system (tests), classes are found in its registry, as on
// Linux.
#include "platform/ole32/com.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include <objbase.h>
#include <ole2.h>
#include "platform/core/win32/windows_api.h"

namespace platform {

static_assert(sizeof(platform::GUID) == sizeof(::GUID));

HRESULT OleInitialize(void* reserved) {
  return ::OleInitialize(reserved);
}

void OleUninitialize() {
  ::OleUninitialize();
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                         void** object) {
  if (!object) {
    return E_POINTER;
  }
  if (win32::UsesPrefixSystem()) {
    return CreateRegisteredInstance(clsid, outer, context, iid, object);
  }
  return ::CoCreateInstance(reinterpret_cast<const ::GUID&>(clsid),
                            reinterpret_cast<::IUnknown*>(outer), context,
                            reinterpret_cast<const ::GUID&>(iid), object);
}

}  // namespace platform
