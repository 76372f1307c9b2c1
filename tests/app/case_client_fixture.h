#pragma once
// A case client over the recording fakes: HidLink's exports, the hardware monitor library and
// the main form's side. The clock is a fake clock, so threads that Start or Resume sets going
// run one cycle each and then wait for the test to move the time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Function.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_modules.h"
#include "platform/testing/fixed_process_info.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/recording_message_box.h"
#include "tests/app/device_fakes.h"

namespace skyramp::testing {

// The payloads of the two commands.
inline Payload CaseState(std::uint8_t state) {
  return {0x01, state, 0, 0, 0, 0};
}
inline Payload Lights(std::uint8_t control, std::uint8_t blue, std::uint8_t red,
                      std::uint8_t duty) {
  return {0x02, control, blue, red, duty, duty};
}

// Waits (for real, briefly) until a condition that another thread makes true holds.
template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 10000 && !condition(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

inline constexpr const wchar_t* kProgram = L"Z:\\opt\\skyramp\\skyramp";
inline constexpr const wchar_t* kFallbackSensorPath = L"Z:\\opt\\skyramp\\aaSensorLib.dll";

class CaseClientTest : public ::testing::Test {
 protected:
  // Installs the fakes and makes the client.
  void MakeClient(FakeHidLink::Exports exports = {}) {
    hid.Install(loader, exports);
    client = std::make_unique<CaseTransformer>(host, monitor);
  }
  std::vector<std::wstring> DebugLines() const { return debug.lines(); }

  platform::testing::FakeClock clock;
  platform::testing::FakeModuleLoader loader;
  platform::testing::RecordingDebugOutput debug;
  platform::testing::RecordingMessageBox boxes;
  platform::testing::FixedExecutablePath program{kProgram};
  FakeHidLink hid;
  FakeSensor sensor;
  FakeLevelHost host;
  HardwareMonitor monitor;
  std::unique_ptr<CaseTransformer> client;  // first to go: it ends its threads
};

}  // namespace skyramp::testing
