// The Linux HID service: hands every call to the transport the setting names at that moment
// (environment SKYRAMP_HID_TRANSPORT, then the registry value "Transport" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink). "casesim" selects the simulated case
// controller process; anything else, or nothing, selects hidapi.
#include "platform/core/service_slot.h"
#include "platform/hid/hid_transport.h"
#include "platform/hid/linux/hid_hidapi.h"

namespace platform {
namespace {

class LinuxHidService final : public detail::SelectedHidTransport {
 public:
  LinuxHidService() : SelectedHidTransport(detail::HidapiTransport()) {}
};

}  // namespace

PLATFORM_DEFINE_SERVICE(HidService, HidService, LinuxHidService)

}  // namespace platform
