// The Linux HID service: hands every call to the transport the setting names at that moment
// (environment SKYRAMP_HID_TRANSPORT, then the registry value "Transport" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink). "casesim" selects the simulated case
// controller process; anything else, or nothing, selects hidapi.
#include <cstdlib>

#include "platform/linux/hid_transports.h"
#include "platform/registry.h"
#include "platform/service_slot.h"
#include "platform/text.h"

namespace platform {
namespace {

bool CaseSimSelected() {
  const char* from_environment = std::getenv("SKYRAMP_HID_TRANSPORT");
  if (from_environment && *from_environment) {
    return EqualsIgnoreCase(std::string_view(from_environment), "casesim");
  }
  const std::optional<std::wstring> from_registry =
      ReadRegistryString(RegistryRoot::LocalMachine, L"SOFTWARE\\Skyramp\\HidLink", L"Transport");
  return from_registry && EqualsIgnoreCase(*from_registry, L"casesim");
}

HidService& SelectedTransport() {
  return CaseSimSelected() ? detail::CaseSimSocketTransport() : detail::HidapiTransport();
}

class LinuxHidService final : public HidService {
 public:
  std::vector<std::wstring> EnumerateInterfaces() override {
    return SelectedTransport().EnumerateInterfaces();
  }
  std::unique_ptr<HidDevice> Open(std::wstring_view path) override {
    return SelectedTransport().Open(path);
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(HidService, HidService, LinuxHidService)

}  // namespace platform
