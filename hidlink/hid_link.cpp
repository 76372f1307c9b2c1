/*
 * Carries out the three exported commands for one HidLink object. Each command checks its
 * arguments, then takes lock_, finds the first case controller through the device list that is
 * built once, opens it, runs one exchange and closes it on return. The device list and listed_ are
 * shared state, read and written only under lock_.
 */
#include "hidlink/hid_link.h"

#include <algorithm>
#include <span>

#include "hidlink/discovery.h"
#include "hidlink/exchange.h"
#include "platform/user32/message_box.h"

namespace hidlink {

bool HidLink::ValidLength(std::int32_t length) {
  // For example, 6 passes, while 7 and −1 are refused.
  return length >= 0 && length <= kMaxPayload;
}

const std::vector<std::wstring>& HidLink::DeviceList() {
  // Built once and never refreshed: a controller plugged in later is used only after the
  // library is loaded again.
  if (!listed_) {
    // An empty result is kept too, so when no controller is found the first time, IsSupported
    // keeps returning 0.
    devices_ = FindCaseControllers(platform::CurrentHidService());
    listed_ = true;
  }
  return devices_;
}

std::unique_ptr<platform::HidDevice> HidLink::OpenFirstController() {
  const std::vector<std::wstring>& devices = DeviceList();
  if (devices.empty()) {
    return nullptr;
  }
  // Each command opens a fresh handle to the first path, and it closes when the command returns.
  std::unique_ptr<platform::HidDevice> device = platform::CurrentHidService().Open(devices.front());
  if (!device) {
    // Shown on the calling thread with the lock held: other callers wait until it is closed.
    platform::MessageBoxW(platform::kNoWindow, L"Open Fail!", L"Warning",
                          platform::MB_OK | platform::MB_ICONWARNING);
  }
  return device;
}

std::uint8_t HidLink::CmdWrite(const std::uint8_t* data, std::int32_t length, std::uint8_t* reply) {
  // These checks run before the lock, so refused arguments never wait for other callers or start
  // discovery.
  if (!data || !reply || !ValidLength(length)) {
    return 0;
  }
  // The lock is held from the open, through the exchange, to the close.
  std::lock_guard lock(lock_);
  const std::unique_ptr<platform::HidDevice> device = OpenFirstController();
  if (!device) {
    return 0;
  }
  // length is 0..6 here, so FrameCommand's six-byte cap never cuts the payload.
  const FeatureReport report =
      FrameCommand(kWriteCommand, std::span(data, static_cast<std::size_t>(length)));
  FeatureReport answer{};
  if (!WriteExchange(*device, report, answer)) {
    return 0;
  }
  *reply = answer[kResultByte];
  return 1;
}

void HidLink::CmdRead(std::uint8_t** buffer, std::int32_t length) {
  if (!buffer || !*buffer || !ValidLength(length)) {
    return;
  }
  // The same caller bytes are sent and then, on success, overwritten.
  const std::span payload(*buffer, static_cast<std::size_t>(length));
  std::lock_guard lock(lock_);
  const std::unique_ptr<platform::HidDevice> device = OpenFirstController();
  if (!device) {
    return;
  }
  const FeatureReport report = FrameCommand(kQueryCommand, payload);
  FeatureReport answer{};
  if (QueryExchange(*device, report, answer)) {
    // This copies length bytes starting at byte 2; with length 6 it reads bytes 2..7, which is
    // still within the 8-byte report.
    std::copy_n(answer.begin() + kPayloadOffset, payload.size(), payload.begin());
  }
}

std::int32_t HidLink::IsSupported() {
  std::lock_guard lock(lock_);
  // The first call may run the whole discovery, which is slow, while holding the lock.
  return DeviceList().empty() ? 0 : 1;
}

}  // namespace hidlink
