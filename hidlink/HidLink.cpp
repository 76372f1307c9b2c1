// The module HidLink.so: the three exports over one process-wide HidLink, created when the
// module is loaded and destroyed when it is unloaded (so a fresh load finds the devices anew).
// Nothing leaves an export as an exception.
#include "hidlink/HidLink.h"

#include "hidlink/hid_link.h"
#include "platform/core/api.h"

namespace {

hidlink::HidLink process_link;

}  // namespace

SKYRAMP_EXPORT std::uint8_t CmdWrite(const std::uint8_t* data, std::int32_t length,
                                     std::uint8_t* reply) {
  try {
    return process_link.CmdWrite(data, length, reply);
  } catch (...) {
    return 0;
  }
}

SKYRAMP_EXPORT void CmdRead(std::uint8_t** buffer, std::int32_t length) {
  try {
    process_link.CmdRead(buffer, length);
  } catch (...) {
  }
}

SKYRAMP_EXPORT std::int32_t IsSupported() {
  try {
    return process_link.IsSupported();
  } catch (...) {
    return 0;
  }
}
