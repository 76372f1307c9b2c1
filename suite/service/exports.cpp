// The exports of the service client library (VEMOSERVICE.so, "VEMOSERVICE.dll").
#include <atomic>

#include "suite/service/post_to_window.h"
#include "suite/service/service_client.h"
#include "suite/service/vemoservice.h"

namespace {

// Set when the client is destroyed; a plain flag, so it outlives every destructor.
std::atomic<bool> client_ended{false};

// The client, and the mark of its end. A host ends its registrations before it unloads the
// library or its entry point returns; a call that still comes after the end (from another
// module's exit handlers) finds no client and gets 0.
struct ClientLifetime {
  vemoservice::ServiceClient client{
      vemoservice::ClientOptions{vemoservice::DaemonConnector(), &vemoservice::PostToWindow}};
  ~ClientLifetime() { client_ended.store(true); }
};

// Made on first use; destroyed when the library is unloaded or the process ends, which ends
// its thread and closes its connections. Null after that.
vemoservice::ServiceClient* TheClient() {
  if (client_ended.load()) {
    return nullptr;
  }
  static ClientLifetime lifetime;
  return &lifetime.client;
}

}  // namespace

std::int32_t VmSysSvr_RegisterNotify(platform::HWND window, const wchar_t* id) {
  vemoservice::ServiceClient* client = id ? TheClient() : nullptr;
  return client && client->Register(window, id) ? 1 : 0;
}

std::int32_t VmSysSvr_UnregisterNotify(platform::HWND window, const wchar_t* id) {
  vemoservice::ServiceClient* client = id ? TheClient() : nullptr;
  return client && client->Unregister(window, id) ? 1 : 0;
}
