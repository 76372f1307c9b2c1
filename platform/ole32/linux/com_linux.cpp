// The object model on Linux: in-process servers registered in the hive, loaded by the module
// loader and asked for their class factory.
#include "platform/ole32/com.h"

namespace platform {

HRESULT OleInitialize(void*) {
  return S_OK;
}
void OleUninitialize() {}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid,
                         void** object) {
  return CreateRegisteredInstance(clsid, outer, context, iid, object);
}

}  // namespace platform
