// The hardware monitor and the sensor thread: where the library is found, the groups read in
// order with 68-byte records, and the temperature reported whenever the raw reading changes.
#include "app/SensorThread.h"

#include "platform/advapi32/registry.h"
#include "platform/testing/read_only_registry.h"
#include "platform/testing/temp_prefix.h"
#include "tests/app/case_client_fixture.h"

namespace skyramp::testing {
namespace {

using platform::RegistryValue;

// The suite key and the library path the fake sensor library is installed under.
constexpr const wchar_t* kSuiteKey = L"SOFTWARE\\VEMO\\Orvane";
constexpr const wchar_t* kSuiteLibrary = L"Z:\\opt\\orvane\\SensorLib.dll";

class SensorTest : public CaseClientTest {
 protected:
  // Writes the suite's key; a null value leaves the key without "HMDllPath".
  void WriteSuiteKey(const RegistryValue* value) {
    // A null value still leaves the key in place, which tests how the lookup handles a key without
    // "HMDllPath".
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kSuiteKey,
                                           platform::RegistryAccess::Full, true);
    ASSERT_TRUE(key);
    if (value) {
      ASSERT_TRUE(key->SetValue(L"HMDllPath", *value));
    }
  }

  platform::testing::TempPrefix prefix;
};

struct LocateCase {
  const char* name;
  bool key;
  std::optional<RegistryValue> value;
  bool read_only;
  std::wstring expected;
};

class Locate : public SensorTest, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(Locate, FindsTheLibrary) {
  const LocateCase& c = GetParam();
  if (c.key) {
    WriteSuiteKey(c.value ? &*c.value : nullptr);
  }
  // While the read-only registry is in scope, opening the key with full access fails even though
  // the key exists.
  std::optional<platform::testing::ReadOnlyRegistry> read_only;
  if (c.read_only) {
    read_only.emplace();
  }
  EXPECT_EQ(LocateSensorLibrary(), c.expected);
}

// Only a non-empty string value in an openable key gives the suite's library; every other case
// falls back to kFallbackSensorPath.
INSTANTIATE_TEST_SUITE_P(
    Sensor, Locate,
    ::testing::Values(
        LocateCase{"FromHMDllPath", true, RegistryValue::String(kSuiteLibrary), false,
                   kSuiteLibrary},
        LocateCase{"EmptyHMDllPath", true, RegistryValue::String(L""), false, kFallbackSensorPath},
        LocateCase{"MissingHMDllPath", true, std::nullopt, false, kFallbackSensorPath},
        LocateCase{"HMDllPathNotText", true, RegistryValue::Dword(7), false, kFallbackSensorPath},
        LocateCase{"NoSuiteKey", false, std::nullopt, false, kFallbackSensorPath},
        LocateCase{"KeyNotOpenableWithFullAccess", true, RegistryValue::String(kSuiteLibrary), true,
                   kFallbackSensorPath}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Opening counts groups 2, 3 and 4 and then fills them. Each temperature read fills all three
// again and returns 455, the group 3 reading this setup places first.
TEST_F(SensorTest, OpeningCountsOnceAndReadsTheGroupsInOrder) {
  const RegistryValue path = RegistryValue::String(kSuiteLibrary);
  WriteSuiteKey(&path);
  sensor.Install(loader, kSuiteLibrary);
  sensor.Set(2, {1200, 1300});
  sensor.Set(3, {455, 300, 250});
  sensor.Set(4, {1050});
  monitor.Open();
  ASSERT_TRUE(monitor.Available());
  EXPECT_EQ(loader.requests(), std::vector<std::wstring>{kSuiteLibrary});
  EXPECT_EQ(sensor.calls(), (std::vector<std::string>{"count 2", "count 3", "count 4", "fill 2",
                                                      "fill 3", "fill 4"}));
  sensor.ClearCalls();
  EXPECT_EQ(monitor.ReadTemperature(), 455);
  EXPECT_EQ(sensor.calls(), (std::vector<std::string>{"fill 2", "fill 3", "fill 4"}));

  // A second opening (another sensor thread) loads and reads again, but counts no more.
  sensor.ClearCalls();
  // Group counts are taken only on the first opening; a later opening repeats only the fills.
  monitor.Open();
  EXPECT_EQ(sensor.calls(), (std::vector<std::string>{"fill 2", "fill 3", "fill 4"}));
}

// Group 3 is never set, so there is no temperature reading even though the monitor is available.
TEST_F(SensorTest, EmptyGroupsAndNegativeCountsReadNothing) {
  sensor.Install(loader, kFallbackSensorPath);
  sensor.Set(2, {});
  sensor.Set(4, {1, 2, 3});
  monitor.Open();
  ASSERT_TRUE(monitor.Available());
  EXPECT_EQ(monitor.ReadTemperature(), std::nullopt);  // group 3 empty: no temperature
}

// The monitor is unavailable both with no library at the fallback path and with a library that
// lacks its data function, and in the second case the library is never called.
TEST_F(SensorTest, WithoutTheLibraryOrItsFunctionTheMonitorIsUnavailable) {
  monitor.Open();  // nothing at the fallback path
  EXPECT_FALSE(monitor.Available());
  EXPECT_EQ(monitor.ReadTemperature(), std::nullopt);

  HardwareMonitor other;
  sensor.Install(loader, kFallbackSensorPath, /*with_get_data=*/false);
  other.Open();
  EXPECT_FALSE(other.Available());
  EXPECT_TRUE(sensor.calls().empty());
}

class SensorCycles : public SensorTest {
 protected:
  void StartThread() {
    sensor.Install(loader, kFallbackSensorPath);
    thread = vcl::Make<TSensorThread>(monitor);
    // The callback runs on the sensor thread, so the reports are guarded by the mutex.
    thread->SetOnTemperature([this](std::int32_t degrees) {
      std::lock_guard lock(mutex_);
      reports_.push_back(degrees);
    });
  }
  // Runs one cycle per reading (the first on Resume, the next after 2000 ms each).
  void RunCycles(const std::vector<std::int32_t>& raw_readings) {
    const std::size_t opening_calls = sensor.calls().size();
    for (std::size_t i = 0; i < raw_readings.size(); ++i) {
      sensor.SetTemperature(raw_readings[i]);
      if (i == 0) {
        thread->Resume();
      } else {
        clock.Advance(kSensorCycleMs);
      }
      // Each cycle adds three fill calls, one per group, on top of the calls made while opening.
      ASSERT_TRUE(sensor.WaitCalls(opening_calls + 3 * (i + 1)));
      // Waiting until the thread sleeps again means the next Advance wakes exactly one sleep.
      ASSERT_TRUE(clock.WaitForSleepers(1));
    }
  }
  std::vector<std::int32_t> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // Resetting the thread first stops it before the fixture members it uses are destroyed.
  void TearDown() override { thread.reset(); }

  vcl::Owned<TSensorThread> thread;

 private:
  mutable std::mutex mutex_;
  std::vector<std::int32_t> reports_;
};

struct CycleCase {
  const char* name;
  std::vector<std::int32_t> raw;
  std::vector<std::int32_t> reported;
};

class ReportRules : public SensorCycles, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(ReportRules, ReportWhenTheRawReadingChanges) {
  const CycleCase& c = GetParam();
  sensor.SetTemperature(c.raw.front());
  StartThread();
  RunCycles(c.raw);
  EXPECT_EQ(reports(), c.reported);
}

// Reports are the raw reading divided by 10, truncated toward zero: 455 gives 45, -15 gives -1 and
// 849 gives 84. A change from 455 to 459 reports 45 again, and while the reading is -1 from the
// start nothing is reported.
INSTANTIATE_TEST_SUITE_P(
    Sensor, ReportRules,
    ::testing::Values(CycleCase{"FirstCycleReports", {455}, {45}},
                      CycleCase{"SameRawReadingNotAgain", {455, 455, 455}, {45}},
                      CycleCase{"RawChangeWithinTheDegreeReportsAgain", {455, 459}, {45, 45}},
                      CycleCase{"MinusOneFirstIsNotReported", {-1, -1, 20}, {2}},
                      CycleCase{"TruncatedTowardZero", {-5, -15, 849, 850}, {0, -1, 84, 85}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SensorCycles, ReadsEvery2000Ms) {
  sensor.SetTemperature(500);
  StartThread();
  RunCycles({500, 500, 500});
  // Three cycles mean three sleeps of kSensorCycleMs each.
  EXPECT_EQ(clock.sleeps(), std::vector<platform::DWORD>(3, kSensorCycleMs));
}

// Without any library the thread never reports, but it keeps sleeping and waking: after one
// Advance a second sleep is recorded.
TEST_F(SensorCycles, AnUnavailableMonitorNeverReportsButTheThreadCycles) {
  thread = vcl::Make<TSensorThread>(monitor);  // no library at all
  thread->SetOnTemperature([](std::int32_t) { ADD_FAILURE() << "reported"; });
  thread->Resume();
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.Advance(kSensorCycleMs);
  ASSERT_TRUE(Eventually([&] { return clock.sleeps().size() == 2; }));
}

}  // namespace
}  // namespace skyramp::testing
