#pragma once
// HidLink's logic: the device list, the HidLink lock and the three commands, over the
// platform's HID service. The module HidLink.so holds one instance for the process; tests
// make a fresh one each.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/hid.h"

namespace hidlink {

class HidLink {
 public:
  HidLink() = default;
  HidLink(const HidLink&) = delete;
  HidLink& operator=(const HidLink&) = delete;

  // Sends length payload bytes (0..6) as the write command to the first case controller.
  // 1 when the device took the command and a reply was read; the reply's result byte is then
  // stored through reply. 0 otherwise, with reply untouched.
  std::uint8_t CmdWrite(const std::uint8_t* data, std::int32_t length, std::uint8_t* reply);
  // Sends the first length bytes (0..6) of *buffer as the query command and, on success,
  // overwrites them with the reply's payload. On failure the buffer is left as it was.
  void CmdRead(std::uint8_t** buffer, std::int32_t length);
  // 1 when the device list holds a case controller.
  std::int32_t IsSupported();

  // Arguments that are refused before anything else happens: a length outside 0..6, or a
  // null pointer.
  static bool ValidLength(std::int32_t length);

 private:
  // The device list, built by the first call that needs it; the lock must be held.
  const std::vector<std::wstring>& DeviceList();
  // Opens the first case controller; shows "Open Fail!" when that fails. Null when there is
  // no controller or it cannot be opened. The lock must be held.
  std::unique_ptr<platform::HidDevice> OpenFirstController();

  // The HidLink lock: one exchange at a time, from open to close, and one discovery.
  std::mutex lock_;
  bool listed_ = false;
  std::vector<std::wstring> devices_;
};

}  // namespace hidlink
