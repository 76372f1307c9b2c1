// The hardware monitor stand-in over a hwmon tree: groups, order, units, the record layout,
// counts that bound the fills, and where the sysfs root comes from.
#include "suite/sensorlib/sensor_library.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "platform/advapi32/registry.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/temp_prefix.h"
#include "tests/suite/sensorlib/hwmon_tree.h"

namespace sensorlib {
namespace {

using testing::HwmonTree;

// Reads the signed 32-bit value at offset 4 of a record; at() throws on an index past the vector
// instead of reading beyond it.
std::int32_t Reading(const std::vector<Record>& records, std::size_t index) {
  std::int32_t value = 0;
  std::memcpy(&value, records.at(index).data() + 4, 4);  // little-endian host
  return value;
}
// The id is the device number above the input number: hwmon4's temp1 gives 4 << 16 | 1, that is
// 0x00040001.
std::uint32_t Id(const Record& record) {
  std::uint32_t value = 0;
  std::memcpy(&value, record.data(), 4);
  return value;
}
// strnlen stops at the field's end, so a field with no terminator still gives at most size
// characters.
std::string Text(const Record& record, std::size_t offset, std::size_t size) {
  const char* begin = reinterpret_cast<const char*>(record.data() + offset);
  return std::string(begin, strnlen(begin, size));
}

class SensorLibraryTest : public ::testing::Test {
 protected:
  // Set before each test, so the library reads this tree; the destructor clears it for the next
  // test.
  SensorLibraryTest() {
    platform::testing::SetEnvironment("SKYRAMP_SENSORLIB_SYSFS_ROOT", tree.root().string().c_str());
  }
  ~SensorLibraryTest() override {
    platform::testing::SetEnvironment("SKYRAMP_SENSORLIB_SYSFS_ROOT", nullptr);
  }

  // Counts a group and fills exactly that many records.
  std::vector<Record> Read(std::int32_t group) {
    const std::int32_t count = library.GetData(group, nullptr);
    std::vector<Record> records(static_cast<std::size_t>(count));
    // An empty vector's data() may be null, which GetData would take as another count request.
    if (count > 0) {
      library.GetData(group, records.data());
    }
    return records;
  }

  // Members are destroyed in reverse order, so the library goes before the tree folder it reads is
  // removed.
  platform::testing::TempPrefix prefix;
  HwmonTree tree;
  SensorLibrary library;
};

TEST_F(SensorLibraryTest, GroupsInTheirUnitsWithTheProcessorFirst) {
  tree.AddDevice(0, "acpitz");
  // acpitz is device 0, yet its reading comes fourth: the processor's inputs come first, then the
  // other devices by number.
  tree.Set(0, "temp1_input", 27800);
  tree.AddDevice(1, "nct6775");
  tree.Set(1, "fan2_input", 0);
  // Written after fan2 but listed first: inputs go by their number, and a reading of 0 still
  // counts.
  tree.Set(1, "fan1_input", 1200);
  tree.Set(1, "in0_input", 1050);
  tree.Set(1, "in1_input", 3312);
  // -5500 millidegrees gives -55 tenths: negative readings keep their sign.
  tree.Set(1, "temp7_input", -5500);
  tree.AddDevice(2, "coretemp");
  tree.Set(2, "temp10_input", 44000);
  tree.Set(2, "temp2_input", 46000);
  // 45599 / 100 gives 455, not 456: the division drops the remainder.
  tree.Set(2, "temp1_input", 45599);
  tree.Write(2, "temp1_label", "Package id 0\n");
  // Only files ending in _input count; temp1_crit adds no record.
  tree.Write(2, "temp1_crit", "100000\n");  // not an input

  const std::vector<Record> temperatures = Read(3);
  ASSERT_EQ(temperatures.size(), 5u);
  EXPECT_EQ(Reading(temperatures, 0), 455);  // tenths, truncated
  EXPECT_EQ(Reading(temperatures, 1), 460);
  EXPECT_EQ(Reading(temperatures, 2), 440);  // temp10 after temp2
  EXPECT_EQ(Reading(temperatures, 3), 278);
  EXPECT_EQ(Reading(temperatures, 4), -55);

  const std::vector<Record> fans = Read(2);
  ASSERT_EQ(fans.size(), 2u);
  EXPECT_EQ(Reading(fans, 0), 1200);
  EXPECT_EQ(Reading(fans, 1), 0);

  const std::vector<Record> voltages = Read(4);
  ASSERT_EQ(voltages.size(), 2u);
  EXPECT_EQ(Reading(voltages, 0), 1050);
  EXPECT_EQ(Reading(voltages, 1), 3312);

  // Groups 1 and 5 count nothing, though the tree has inputs.
  EXPECT_EQ(library.GetData(1, nullptr), 0);
  EXPECT_EQ(library.GetData(5, nullptr), 0);
}

// applesmc keeps its name and inputs in hwmonN/device/ (the hwmon folder holds only the
// links the class adds), where libsensors finds them.
TEST_F(SensorLibraryTest, InputsInTheDeviceFolderOfApplesmc) {
  tree.AddDevice(0, "coretemp");
  tree.Set(0, "temp1_input", 45000);
  // hwmon2 gets only a device subfolder; its name and inputs are read from there, as id 0x00020001
  // (device 2, fan 1) shows.
  std::filesystem::create_directories(tree.root() / "class/hwmon/hwmon2/device");
  tree.Write(2, "device/name", "applesmc\n");
  tree.Set(2, "device/fan1_input", 1998);
  // The trailing space and newline are dropped: the label reads "Exhaust".
  tree.Write(2, "device/fan1_label", "Exhaust \n");
  tree.Set(2, "device/fan2_input", 2001);
  tree.Set(2, "device/temp1_input", 39750);
  tree.Write(2, "device/temp1_label", "TA0P\n");
  // A _min file is not an input, so applesmc has two fans.
  tree.Set(2, "device/fan1_min", 1200);

  const std::vector<Record> fans = Read(2);
  ASSERT_EQ(fans.size(), 2u);
  EXPECT_EQ(Id(fans[0]), 0x00020001u);
  EXPECT_EQ(Reading(fans, 0), 1998);
  EXPECT_EQ(Text(fans[0], 8, 32), "applesmc");
  EXPECT_EQ(Text(fans[0], 40, 28), "Exhaust");
  EXPECT_EQ(Reading(fans, 1), 2001);
  EXPECT_EQ(Text(fans[1], 40, 28), "fan2");
  const std::vector<Record> temperatures = Read(3);
  ASSERT_EQ(temperatures.size(), 2u);
  // coretemp's temperature comes before applesmc's 39750, read as 397, though applesmc is listed
  // second.
  EXPECT_EQ(Text(temperatures[0], 8, 32), "coretemp");
  EXPECT_EQ(Reading(temperatures, 1), 397);
  EXPECT_EQ(Text(temperatures[1], 40, 28), "TA0P");
}

TEST_F(SensorLibraryTest, RecordLayout) {
  // The name fills 31 of the 32 bytes and the label 27 of the 28, each followed by a terminator at
  // offsets 39 and 67.
  tree.AddDevice(3, "a-sensor-driver-with-a-very-long-name");
  tree.Set(3, "temp4_input", 51000);
  tree.Write(3, "temp4_label", "A label that is longer than the field\n");
  tree.AddDevice(4, "k10temp");
  tree.Set(4, "temp1_input", 60000);

  const std::vector<Record> records = Read(3);
  ASSERT_EQ(records.size(), 2u);
  // Device 4 comes before device 3, so k10temp is placed first as coretemp was.
  EXPECT_EQ(Id(records[0]), 4u << 16 | 1);
  EXPECT_EQ(Text(records[0], 8, 32), "k10temp");
  EXPECT_EQ(Text(records[0], 40, 28), "temp1");  // no label file: the input's name
  EXPECT_EQ(Id(records[1]), 3u << 16 | 4);
  EXPECT_EQ(Text(records[1], 8, 32), "a-sensor-driver-with-a-very-lon");
  EXPECT_EQ(Text(records[1], 40, 28), "A label that is longer than");
  EXPECT_EQ(records[1][39], 0);
  EXPECT_EQ(records[1][67], 0);
}

TEST_F(SensorLibraryTest, AFillNeverWritesMoreRecordsThanCounted) {
  tree.AddDevice(0, "coretemp");
  tree.Set(0, "temp1_input", 40000);
  // The count is taken before a second input appears.
  const std::int32_t count = library.GetData(3, nullptr);
  ASSERT_EQ(count, 1);
  tree.Set(0, "temp2_input", 41000);  // a sensor appears after the count

  // The buffer is filled with 0xAB, so any byte the fill writes past the first record would show.
  std::vector<std::uint8_t> buffer(kRecordSize * 2, 0xAB);
  EXPECT_EQ(library.GetData(3, buffer.data()), 1);
  EXPECT_EQ(buffer[kRecordSize], 0xAB);       // the second record's bytes are untouched
  EXPECT_EQ(library.GetData(3, nullptr), 2);  // the next count sees it
}

// Neither text that is not a number nor a missing file replaces 500; the next good value, 51234,
// gives 512.
TEST_F(SensorLibraryTest, AnUnreadableInputKeepsItsLastGoodReading) {
  tree.AddDevice(0, "coretemp");
  tree.Set(0, "temp1_input", 50000);
  ASSERT_EQ(library.GetData(3, nullptr), 1);
  std::vector<Record> records(1);
  library.GetData(3, records.data());
  EXPECT_EQ(Reading(records, 0), 500);

  tree.Write(0, "temp1_input", "garbage\n");
  library.GetData(3, records.data());
  EXPECT_EQ(Reading(records, 0), 500);
  tree.Remove(0, "temp1_input");
  library.GetData(3, records.data());
  EXPECT_EQ(Reading(records, 0), 500);
  tree.Set(0, "temp1_input", 51234);
  library.GetData(3, records.data());
  EXPECT_EQ(Reading(records, 0), 512);
}

TEST_F(SensorLibraryTest, TheRootComesFromTheEnvironmentThenTheRegistry) {
  EXPECT_EQ(SysfsRoot(), tree.root());
  // With the variable gone and no registry value, the root is the default.
  platform::testing::SetEnvironment("SKYRAMP_SENSORLIB_SYSFS_ROOT", nullptr);
  EXPECT_EQ(SysfsRoot(), DefaultSysfsRoot());
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\Skyramp\\SensorLib",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(L"SysfsRoot", platform::RegistryValue::String(L"Z:\\srv\\sys")));
  // The registry's drive path comes back in native form.
  EXPECT_EQ(SysfsRoot(), platform::ToNativePath(L"Z:\\srv\\sys"));
}

// No device was added, so no hwmon folder exists and every group counts 0.
TEST_F(SensorLibraryTest, NoHwmonFolderMeansEmptyGroups) {
  EXPECT_EQ(library.GetData(2, nullptr), 0);
  EXPECT_EQ(library.GetData(3, nullptr), 0);
  EXPECT_EQ(library.GetData(4, nullptr), 0);
}

TEST(ParseSysfsInteger, TakesOnlyWholeIntegers) {
  EXPECT_EQ(ParseSysfsInteger("45500\n"), 45500);
  EXPECT_EQ(ParseSysfsInteger("-5\n"), -5);
  EXPECT_EQ(ParseSysfsInteger("+7"), 7);
  // The full int64 range is taken; one digit past it is refused as overflow.
  EXPECT_EQ(ParseSysfsInteger("9223372036854775807"), INT64_MAX);
  // Refused: empty text, a lone newline, trailing letters, decimals, two signs, a sign alone,
  // overflow and a leading space.
  for (const char* bad : {"", "\n", "12a", "1.5", "+-5", "-", "99999999999999999999", " 5"}) {
    EXPECT_EQ(ParseSysfsInteger(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace sensorlib
