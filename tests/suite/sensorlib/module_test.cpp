// The built modules: Skyramp's hardware monitor finds aaSensorLib.so beside the program and
// reads the first temperature of a hwmon tree through it; SensorLib.so answers the same.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

#include "app/Probesensor.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/fixed_process_info.h"
#include "platform/testing/temp_prefix.h"
#include "tests/suite/sensorlib/hwmon_tree.h"

namespace {

// Takes the build output folder from SKYRAMP_BIN_DIR and falls back to the working folder, so the
// program path below can point there.
std::filesystem::path BinFolder() {
  const char* bin = std::getenv("SKYRAMP_BIN_DIR");
  return bin ? bin : ".";
}

class SensorModule : public ::testing::Test {
 protected:
  // The acpitz device comes first by number, but the expected 455 (45500 millidegrees in tenths)
  // shows the processor's coretemp input is the one read.
  SensorModule() {
    tree.AddDevice(0, "acpitz");
    tree.Set(0, "temp1_input", 30000);
    tree.AddDevice(1, "coretemp");
    tree.Set(1, "temp1_input", 45500);
    // Set after the tree is filled and cleared in the destructor, so the module reads only this
    // test's folder.
    platform::testing::SetEnvironment("SKYRAMP_SENSORLIB_SYSFS_ROOT", tree.root().string().c_str());
  }
  ~SensorModule() override {
    platform::testing::SetEnvironment("SKYRAMP_SENSORLIB_SYSFS_ROOT", nullptr);
  }

  platform::testing::TempPrefix prefix;
  sensorlib::testing::HwmonTree tree;
  // Makes the process seem to run as skyramp in the bin folder, where the monitor looks for its
  // module.
  platform::testing::FixedExecutablePath program{platform::ToWindowsPath(BinFolder() / "skyramp")};
};

TEST_F(SensorModule, SkyrampFindsTheFallbackBesideItselfAndReadsTheProcessor) {
  skyramp::HardwareMonitor monitor;
  monitor.Open();
  ASSERT_TRUE(monitor.Available());
  EXPECT_EQ(monitor.ReadTemperature(), 455);
  // Rewriting the input between reads shows each read goes back to the file: 45900 gives 459.
  tree.Set(1, "temp1_input", 45900);
  EXPECT_EQ(monitor.ReadTemperature(), 459);
}

TEST_F(SensorModule, SensorLibAnswersByItsOwnName) {
  const platform::HMODULE module = platform::LoadLibraryW(L"SensorLib.dll");
  ASSERT_NE(module, nullptr);
  const auto get_data = platform::GetProc<skyramp::HMGetDataFunction>(module, "HM_GetData");
  ASSERT_NE(get_data, nullptr);
  // With no buffer, GetData counts: two temperature inputs, one per device, and no fans.
  EXPECT_EQ(get_data(3, nullptr), 2);
  EXPECT_EQ(get_data(2, nullptr), 0);
  platform::FreeLibrary(module);
}

}  // namespace
