// HidLink.so as Skyramp loads it: by module name, its three exports bound by name, over the
// HID service of the process (here the in-process simulated controller). Each test process
// loads the module afresh, so its device list is new.
#include <gtest/gtest.h>

#include "hidlink/HidLink.h"
#include "platform/core/service.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_message_box.h"
#include "suite/casesim/simulated_hid.h"

namespace hidlink {
namespace {

TEST(HidLinkModule, ExportsWorkThroughTheProcessHidService) {
  casesim::SimulatedHid bus;
  bus.Add();
  platform::ScopedService<platform::HidService> scope(bus);
  platform::testing::FakeClock clock;
  platform::testing::RecordingMessageBox boxes;

  const std::wstring module_path =
      platform::ToWindowsPath(HIDLINK_MODULE_DIR) + L"\\" + kModuleName;
  const platform::HMODULE module = platform::LoadLibraryW(module_path.c_str());
  ASSERT_NE(module, nullptr);
  const auto write = platform::GetProc<CmdWriteFunction>(module, "CmdWrite");
  const auto read = platform::GetProc<CmdReadFunction>(module, "CmdRead");
  const auto supported = platform::GetProc<IsSupportedFunction>(module, "IsSupported");
  ASSERT_TRUE(write && read && supported);

  EXPECT_EQ(supported(), 1);
  const std::uint8_t open_case[6] = {0x01, 0x01, 0, 0, 0, 0};
  std::uint8_t result = 0;
  EXPECT_EQ(write(open_case, 6, &result), 1);
  EXPECT_EQ(bus.controller(0).State().case_state, casesim::kCaseOpen);
  std::uint8_t status[6] = {0x01, 0, 0, 0, 0, 0};
  std::uint8_t* buffer = status;
  read(&buffer, 6);
  EXPECT_EQ(status[1], 0x01);
  EXPECT_EQ(status[2], casesim::kCaseOpen);

  // The mended arguments: refused, nothing crashes.
  EXPECT_EQ(write(open_case, -1, &result), 0);
  EXPECT_EQ(write(nullptr, 6, &result), 0);
  EXPECT_EQ(write(open_case, 6, nullptr), 0);
  read(nullptr, 6);
  std::uint8_t* null_buffer = nullptr;
  read(&null_buffer, 6);

  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(platform::FreeLibrary(module));
}

}  // namespace
}  // namespace hidlink
