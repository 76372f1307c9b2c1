#pragma once
// The two transports of the Linux HID service (see platform/hid.h for how one is chosen).
#include "platform/hid.h"

namespace platform::detail {

// hidraw devices through hidapi.
HidService& HidapiTransport();
// The casesim process, over its UNIX socket (platform/linux/casesim_socket.h).
HidService& CaseSimSocketTransport();

}  // namespace platform::detail
