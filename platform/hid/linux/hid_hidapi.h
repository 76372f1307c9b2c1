#pragma once
// The hidapi transport of the Linux HID service (platform/hid/hid_transport.h chooses it or
// the casesim transport of platform/hid/casesim/casesim_link.h).
#include "platform/hid/hid.h"

namespace platform::detail {

// hidraw devices through hidapi.
HidService& HidapiTransport();

}  // namespace platform::detail
