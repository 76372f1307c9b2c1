#pragma once
// A small in-process object model in the shape of COM: OleInitialize, CoCreateInstance with
// class and interface identifiers, and the IUnknown and IClassFactory interfaces.
//
// A class is registered as on Windows, in the registry's class registration:
//   HKEY_CLASSES_ROOT\CLSID\{class id}\InprocServer32, default value = the server module (a
//   Windows path, or a bare module name found by the module loader's rule).
// CoCreateInstance loads that module (it stays loaded until the process ends, as COM keeps an
// in-process server that is in use), asks its export DllGetClassObject for the class factory
// and lets the factory create the object. Interfaces are C++ classes with virtual functions
// only, so that an object made by a module is used through its table of functions exactly as
// a COM object is; every object's lifetime is counted with AddRef and Release.
#include <string>
#include <string_view>

#include "platform/core/api.h"
#include "platform/core/types.h"

namespace platform {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);

inline constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

struct GUID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;

// "{D27CDB6E-AE6D-11CF-96B8-444553540000}" (StringFromGUID2: upper case, with braces).
PLATFORM_API std::wstring GuidToString(const GUID& guid);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  virtual HRESULT PLATFORM_WINAPI QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG PLATFORM_WINAPI AddRef() = 0;
  virtual ULONG PLATFORM_WINAPI Release() = 0;

 protected:
  ~IUnknown() = default;  // objects end through Release
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT PLATFORM_WINAPI CreateInstance(IUnknown* outer, const IID& iid,
                                                 void** object) = 0;
  virtual HRESULT PLATFORM_WINAPI LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The export of an in-process server module, looked up by this name.
using DllGetClassObjectFunction = HRESULT(PLATFORM_WINAPI*)(const CLSID& clsid, const IID& iid,
                                                            void** object);
inline constexpr char kDllGetClassObjectName[] = "DllGetClassObject";

// There is no apartment to set up; kept so that callers read as on Windows. Always S_OK.
PLATFORM_API HRESULT OleInitialize(void* reserved);
PLATFORM_API void OleUninitialize();

// Only CLSCTX_INPROC_SERVER is served. REGDB_E_CLASSNOTREG when the class has no registered
// server module, CO_E_DLLNOTFOUND when the module cannot be loaded, CO_E_ERRORINDLL when it
// has no DllGetClassObject; otherwise what the factory reports. *object is null on failure.
PLATFORM_API HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context,
                                      const IID& iid, void** object);

// CoCreateInstance over the class registration in the platform's registry, as described above:
// it is CoCreateInstance on Linux, and on Windows where the prefix stands in for the system
// (tests); otherwise Windows' COM serves.
HRESULT CreateRegisteredInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                                 void** object);

}  // namespace platform
