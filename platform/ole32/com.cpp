/*
 * Formats GUIDs as upper-case braced text and creates objects from in-process servers registered
 * under CLSID\{guid}\InprocServer32. It reads the server's module name from the registry and loads
 * the module. Then it looks up DllGetClassObject, asks it for an IClassFactory, and lets that
 * factory create the requested interface.
 */
#include "platform/ole32/com.h"

#include <cstdio>

#include "platform/advapi32/registry.h"
#include "platform/kernel32/modules.h"

namespace platform {

std::wstring GuidToString(const GUID& guid) {
  // The buffer holds 38 characters and a NUL: the braces, 32 hex digits and 4 dashes.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.data1,
                guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  // Only the 38 text characters are kept; the terminating NUL is dropped.
  return std::wstring(text, text + 38);
}

HRESULT CreateRegisteredInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                                 void** object) {
  if (!object) {
    return E_POINTER;
  }
  *object = nullptr;
  if ((context & CLSCTX_INPROC_SERVER) == 0) {
    return REGDB_E_CLASSNOTREG;
  }
  const std::wstring key = L"CLSID\\" + GuidToString(clsid) + L"\\InprocServer32";
  // The empty value name reads the key's default value.
  const auto server = ReadRegistryString(RegistryRoot::ClassesRoot, key, L"");
  if (!server || server->empty()) {
    return REGDB_E_CLASSNOTREG;
  }
  // The module stays loaded: the objects it makes run its code for as long as they live.
  HMODULE module = LoadLibraryW(server->c_str());
  if (!module) {
    return CO_E_DLLNOTFOUND;
  }
  const auto get_class_object = GetProc<DllGetClassObjectFunction>(module, kDllGetClassObjectName);
  if (!get_class_object) {
    return CO_E_ERRORINDLL;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = get_class_object(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) {
    return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
  }
  hr = factory->CreateInstance(outer, iid, object);
  // The factory is only needed for this one call, so its reference is released whether or not
  // creation succeeded.
  factory->Release();
  // On failure the output is forced back to null, whatever the factory may have left in it.
  if (FAILED(hr)) {
    *object = nullptr;
  }
  return hr;
}

}  // namespace platform
