// The exports of the service client library (VEMOSERVICE.so, "VEMOSERVICE.dll").
#include "suite/service/post_to_window.h"
#include "suite/service/service_client.h"
#include "suite/service/vemoservice.h"

namespace {

// Made on first use; destroyed when the library is unloaded or the process ends, which ends
// its thread and closes its connections.
vemoservice::ServiceClient& TheClient() {
  static vemoservice::ServiceClient client(
      vemoservice::ClientOptions{vemoservice::DaemonConnector(), &vemoservice::PostToWindow});
  return client;
}

}  // namespace

std::int32_t VmSysSvr_RegisterNotify(platform::HWND window, const wchar_t* id) {
  return id && TheClient().Register(window, id) ? 1 : 0;
}

std::int32_t VmSysSvr_UnregisterNotify(platform::HWND window, const wchar_t* id) {
  return id && TheClient().Unregister(window, id) ? 1 : 0;
}
