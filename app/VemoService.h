#pragma once
// The suite's service client, "VEMOSERVICE.dll", as Skyramp binds it: a window registers for
// the service's notifications under an identifier, after which the service may post
// UM_SERVICE_EVENT to it. The window is the 32-bit window handle; the identifier is wide text.
// Skyramp links the library (it does not start without it); the stand-in is in suite/.
#include <cstdint>

#if defined(_WIN32)
#define VEMOSERVICE_API __declspec(dllexport)
#else
#define VEMOSERVICE_API __attribute__((visibility("default")))
#endif

extern "C" {
// Non-zero when the registration succeeded.
VEMOSERVICE_API std::int32_t VmSysSvr_RegisterNotify(std::uint32_t window, const wchar_t* id);
// The result means nothing to the caller.
VEMOSERVICE_API std::int32_t VmSysSvr_UnregisterNotify(std::uint32_t window, const wchar_t* id);
}

namespace skyramp {

using VmSysSvrNotifyFunction = std::int32_t (*)(std::uint32_t window, const wchar_t* id);

// The service operations the main form calls: the linked library's in the program, fakes in
// tests.
struct ServiceOperations {
  VmSysSvrNotifyFunction register_notify = nullptr;
  VmSysSvrNotifyFunction unregister_notify = nullptr;
};

}  // namespace skyramp
