// Flash.ocx, the Flash Player ActiveX control, as a stand-in in-process server: its class
// factory makes objects of the Flash class that answer the Flash interface and IUnknown and
// count their references. The test-only export FlashStandInLiveObjects tells how many objects
// are alive, so that a test can see that every object made was released.
#include <atomic>

#include "platform/core/api.h"
#include "platform/ole32/com.h"
#include "suite/flash/flash_ids.h"

namespace {
using platform::HRESULT;
using platform::IID;
using platform::ULONG;

std::atomic<int> g_live_objects{0};

class FlashControl final : public platform::IUnknown {
 public:
  FlashControl() { ++g_live_objects; }
  HRESULT PLATFORM_WINAPI QueryInterface(const IID& iid, void** object) override {
    if (!object) {
      return platform::E_POINTER;
    }
    if (iid == platform::IID_IUnknown || iid == flashcheck::kFlashInterface) {
      AddRef();
      *object = static_cast<platform::IUnknown*>(this);
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  ULONG PLATFORM_WINAPI AddRef() override { return ++references_; }
  ULONG PLATFORM_WINAPI Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 private:
  ~FlashControl() { --g_live_objects; }
  std::atomic<ULONG> references_{1};
};

class FlashFactory final : public platform::IClassFactory {
 public:
  HRESULT PLATFORM_WINAPI QueryInterface(const IID& iid, void** object) override {
    if (!object) {
      return platform::E_POINTER;
    }
    if (iid == platform::IID_IUnknown || iid == platform::IID_IClassFactory) {
      *object = static_cast<platform::IClassFactory*>(this);
      return platform::S_OK;
    }
    *object = nullptr;
    return platform::E_NOINTERFACE;
  }
  ULONG PLATFORM_WINAPI AddRef() override { return 2; }  // lives as long as the module
  ULONG PLATFORM_WINAPI Release() override { return 1; }
  HRESULT PLATFORM_WINAPI CreateInstance(platform::IUnknown* outer, const IID& iid,
                                         void** object) override {
    if (!object) {
      return platform::E_POINTER;
    }
    *object = nullptr;
    if (outer) {
      return platform::CLASS_E_NOAGGREGATION;
    }
    auto* control = new FlashControl();
    const HRESULT hr = control->QueryInterface(iid, object);
    control->Release();
    return hr;
  }
  HRESULT PLATFORM_WINAPI LockServer(platform::BOOL) override { return platform::S_OK; }
};

FlashFactory g_factory;

}  // namespace

SKYRAMP_EXPORT HRESULT PLATFORM_WINAPI DllGetClassObject(const platform::CLSID& clsid,
                                                         const IID& iid, void** object) {
  if (!object) {
    return platform::E_POINTER;
  }
  *object = nullptr;
  if (!(clsid == flashcheck::kFlashClass)) {
    return platform::CLASS_E_CLASSNOTAVAILABLE;
  }
  return g_factory.QueryInterface(iid, object);
}

SKYRAMP_EXPORT HRESULT DllCanUnloadNow() {
  return g_live_objects.load() == 0 ? platform::S_OK : platform::S_FALSE;
}

SKYRAMP_EXPORT int FlashStandInLiveObjects() {
  return g_live_objects.load();
}
