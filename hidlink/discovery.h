#pragma once
// Finding the case controllers among the HID interfaces of the machine.
#include <string>
#include <vector>

#include "platform/hid/hid.h"

namespace hidlink {

// The paths of every case controller, in enumeration order: interfaces whose attributes
// name vendor 0x1770 and product 0xFF00 (the version is not looked at), and then, of those,
// the ones that answer the identify command with "UF1.0". A path that cannot be opened at
// either step is skipped; nothing is reported.
std::vector<std::wstring> FindCaseControllers(platform::HidService& hid);

}  // namespace hidlink
