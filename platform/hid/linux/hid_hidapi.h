#pragma once
// The hidapi transport of the Linux HID service (see platform/hid/hid.h for how one is chosen; the
// casesim transport is platform/hid/casesim/casesim_link.h's).
#include "platform/hid/hid.h"

namespace platform::detail {

// hidraw devices through hidapi.
HidService& HidapiTransport();

}  // namespace platform::detail
