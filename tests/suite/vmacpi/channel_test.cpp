// The ACPI channel stand-in through its exported operations (vmacpi.so, linked as Skyramp
// links it), in a fresh prefix per test.
#include <gtest/gtest.h>

#include <fstream>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "biositems/acpi_channel.h"
#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/prefix.h"
#include "platform/kernel32/small_files.h"
#include "platform/testing/environment.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/temp_prefix.h"
#include "suite/vmacpi/argument_list.h"
#include "suite/vmacpi/settings.h"
#include "suite/vmacpi/value_store.h"

namespace vmacpi {
namespace {

constexpr std::uint32_t kLevelId = 0x0F080001;

class ChannelTest : public ::testing::Test {
 protected:
  void SetBoardSetting(const wchar_t* name, const std::filesystem::path& value) {
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                           L"SOFTWARE\\Skyramp\\vmacpi",
                                           platform::RegistryAccess::Full, true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue(name, platform::RegistryValue::String(value.wstring())));
  }
  std::filesystem::path WriteBoard(const std::string& name, const std::string& text) {
    const auto file = prefix_.path() / name;
    std::ofstream(file) << text;
    return file;
  }
  static std::uint32_t Value(std::uint32_t id) {
    std::uint32_t value = 0xDEAD;
    EXPECT_EQ(AcpiGetItem(id, &value), 1u) << std::hex << id;
    return value;
  }

  platform::testing::TempPrefix prefix_;
  std::uint8_t buffer_[ACPI_LIST_CAPACITY] = {};
};

TEST_F(ChannelTest, HandsOutGroupListsAndDescriptionsOfTheDefaultBoard) {
  ASSERT_EQ(AcpiInit(), 1u);
  std::uint32_t capacity = sizeof buffer_;
  ASSERT_NE(AcpiGGrp(15, buffer_, &capacity), 0u);
  ASSERT_EQ(AcpiGetArgCount(buffer_), 2u);
  EXPECT_EQ(capacity, 11u);  // two integer records and the terminator
  const void* second_entry = AcpiNextArg(AcpiFirstArg(buffer_));

  std::uint8_t description[ACPI_LIST_CAPACITY];
  capacity = sizeof description;
  ASSERT_NE(AcpiCallMethod(AcpiGetArgData(second_entry), description, &capacity), 0u);
  // id, index, flags, record, text count and three texts.
  ASSERT_EQ(AcpiGetArgCount(description), 8u);
  const void* arg = AcpiFirstArg(description);
  EXPECT_EQ(ReadInteger(AcpiGetArgData(arg)), kLevelId);
  for (int i = 0; i < 5; ++i) {
    arg = AcpiNextArg(arg);
  }
  EXPECT_EQ(AcpiGetArgType(arg), static_cast<std::uint32_t>(ACPI_ARG_TEXT));
  EXPECT_STREQ(static_cast<const char*>(AcpiGetArgData(arg)), "Ivy Bridge 3.4G");

  // A buffer too small is left alone and told the size needed.
  std::uint32_t small = 10;
  EXPECT_EQ(AcpiCallMethod(AcpiGetArgData(second_entry), description, &small), 0u);
  EXPECT_EQ(small, capacity);
  capacity = sizeof buffer_;
  EXPECT_EQ(AcpiGGrp(99, buffer_, &capacity), 0u);
  const std::uint8_t unknown_entry[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(AcpiCallMethod(unknown_entry, description, &capacity), 0u);

  // The checked-only operations.
  std::uint32_t value = 0, positions = 0;
  EXPECT_EQ(AcpiGetItemEx(kLevelId, &value, &positions), 1u);
  EXPECT_EQ(positions, 3u);
  capacity = sizeof description;
  EXPECT_EQ(AcpiGetItemBuffer(kLevelId, description, &capacity), 1u);
  EXPECT_EQ(AcpiGetArgCount(description), 8u);
  capacity = sizeof buffer_;
  ASSERT_EQ(AcpiMbif(buffer_, &capacity), 1u);
  EXPECT_STREQ(static_cast<const char*>(AcpiGetArgData(AcpiFirstArg(buffer_))),
               "Skyramp simulated board");
}

TEST_F(ChannelTest, ArgumentListsEndInATerminatorThatNoWalkPasses) {
  ArgumentListWriter writer;
  writer.AddInteger(7);
  writer.AddText("ab");
  const std::string list = writer.Finish();
  EXPECT_EQ(AcpiGetArgCount(list.data()), 2u);
  const void* end = AcpiNextArg(AcpiNextArg(AcpiFirstArg(list.data())));
  EXPECT_EQ(end, list.data() + list.size() - 1);
  EXPECT_EQ(AcpiNextArg(end), end);
  EXPECT_EQ(AcpiGetArgType(end), static_cast<std::uint32_t>(ACPI_ARG_END));
  EXPECT_EQ(AcpiGetArgCount(""), 0u);
  // Any tag but 1 and 2 ends a list.
  EXPECT_EQ(AcpiGetArgCount("\x02"
                            "a\0\x07\x01"),
            1u);
}

TEST_F(ChannelTest, TakesOnlyValuesThatArePositionsOfTheItem) {
  ASSERT_EQ(AcpiInit(), 1u);
  const struct {
    std::uint32_t id;
    std::uint32_t value;
    std::uint32_t mode;
    std::uint32_t result;
  } cases[] = {
      {kLevelId, 2, ACPI_SET_KEEP, 1},
      {kLevelId, 3, ACPI_SET_KEEP, 0},
      {kLevelId, 1, 1, 0},
      {0x02070002, 0, ACPI_SET_KEEP, 1},
      {0x02070002, 1, ACPI_SET_KEEP, 1},
      {0x02070002, 2, ACPI_SET_KEEP, 0},
      {0x020C0001, 5, ACPI_SET_KEEP, 1},
      {0x020C0001, 6, ACPI_SET_KEEP, 0},
      {0x01010005, 20, ACPI_SET_KEEP, 1},
      {0x7F000001, 0, ACPI_SET_KEEP, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AcpiSetItem(c.id, c.value, c.mode), c.result)
        << std::hex << c.id << " value " << std::dec << c.value << " mode " << c.mode;
  }
  EXPECT_EQ(Value(kLevelId), 2u);
  EXPECT_EQ(Value(0x02070002), 1u);
  std::uint32_t untouched = 9;
  EXPECT_EQ(AcpiGetItem(0x7F000001, &untouched), 0u);
  EXPECT_EQ(untouched, 9u);
}

TEST_F(ChannelTest, KeepsValuesInTheValuesFileOfThePrefix) {
  ASSERT_EQ(AcpiInit(), 1u);
  EXPECT_EQ(Value(kLevelId), 0u);
  EXPECT_EQ(Value(0x01020003), 1u);  // the board's own value until one is written
  ASSERT_EQ(AcpiSetItem(kLevelId, 1, ACPI_SET_KEEP), 1u);

  const auto file = platform::StateFolder() / "vmacpi-default.values";
  const auto text = platform::ReadFileLimited(file, 1 << 20);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("0x0F080001 = 1\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

  // The file is read on every get: another process's write counts at once, and a value the
  // item does not have is forgotten.
  ASSERT_TRUE(platform::WriteFileAtomically(file, "0x0F080001 = 2\n0x02070002 = 7\n"));
  EXPECT_EQ(Value(kLevelId), 2u);
  EXPECT_EQ(Value(0x02070002), 1u);

  // A restart of the channel keeps what was written.
  ASSERT_EQ(AcpiInit(), 1u);
  EXPECT_EQ(Value(kLevelId), 2u);
}

TEST_F(ChannelTest, RefusesEveryOperationWhileNotReady) {
  // The stand-in's state lives as long as the process; a broken board file makes it unready.
  SetBoardSetting(L"Board", WriteBoard("broken.board", "group 1\nitem 0x01000001 string\n"));
  platform::testing::RecordingDebugOutput debug;
  EXPECT_EQ(AcpiInit(), 0u);
  ASSERT_FALSE(debug.lines().empty());
  EXPECT_NE(debug.lines()[0].find(L"broken.board: line 2: item 0x01000001 is a number item"),
            std::wstring::npos)
      << platform::WideToUtf8(debug.lines()[0]);
  std::uint32_t value = 0, capacity = sizeof buffer_;
  EXPECT_EQ(AcpiGetItem(kLevelId, &value), 0u);
  EXPECT_EQ(AcpiSetItem(kLevelId, 0, ACPI_SET_KEEP), 0u);
  EXPECT_EQ(AcpiGGrp(15, buffer_, &capacity), 0u);
}

TEST_F(ChannelTest, UsesTheBoardFileTheSettingNames) {
  const auto board = WriteBoard("mine.board",
                                "board \"Mine\"\ngroup 15\n  item 0x0F080001 string\n"
                                "    text \"Only\"\n    text \"Two\"\n    value 1\n");
  SetBoardSetting(L"Board", board);
  ASSERT_EQ(AcpiInit(), 1u);
  EXPECT_EQ(Value(kLevelId), 1u);
  EXPECT_EQ(AcpiSetItem(kLevelId, 2, ACPI_SET_KEEP), 0u);
  ASSERT_EQ(AcpiSetItem(kLevelId, 0, ACPI_SET_KEEP), 1u);
  // Each board keeps its values in a file of its own.
  EXPECT_FALSE(std::filesystem::exists(platform::StateFolder() / "vmacpi-default.values"));

  SetBoardSetting(L"Board", L"");
  ASSERT_EQ(AcpiInit(), 1u);
  EXPECT_EQ(Value(kLevelId), 0u);
  std::uint32_t capacity = sizeof buffer_;
  EXPECT_NE(AcpiGGrp(1, buffer_, &capacity), 0u);

  SetBoardSetting(L"Backend", L"sysfs-someday");
  EXPECT_EQ(AcpiInit(), 0u);
}

TEST_F(ChannelTest, AValuesFileIsNeverLost) {
  ASSERT_EQ(AcpiInit(), 1u);
  const auto file = platform::StateFolder() / "vmacpi-default.values";
  const auto read = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Lines the channel cannot read stay where they are, and so do comments.
  std::ofstream(file, std::ios::binary)
      << "# kept by hand\n0x02070002 = 1\nnot a value line\n0x0F080001 = 2\n";
  ASSERT_EQ(AcpiSetItem(kLevelId, 1, ACPI_SET_KEEP), 1u);
  EXPECT_EQ(Value(kLevelId), 1u);
  const std::string text = read();
  EXPECT_NE(text.find("# kept by hand\n"), std::string::npos) << text;
  EXPECT_NE(text.find("not a value line\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0x02070002 = 1\n"), std::string::npos) << text;

  // A file too large to be read is left as it is, and the write fails and says why.
  const std::string large = "0x0F080001 = 2\n" + std::string(kMaxValuesFileBytes, '#') + "\n";
  std::ofstream(file, std::ios::binary) << large;
  platform::testing::RecordingDebugOutput debug;
  EXPECT_EQ(AcpiSetItem(kLevelId, 0, ACPI_SET_KEEP), 0u);
  EXPECT_TRUE(read() == large) << "the values file was replaced";
  bool said = false;
  for (const std::wstring& line : debug.lines()) {
    said = said || line.find(L"it is left as it is") != std::wstring::npos;
  }
  EXPECT_TRUE(said) << "no debugger line says why";
}

#if !defined(_WIN32)
TEST_F(ChannelTest, WritesNothingThroughALinkPlantedInARuntimeFolderOthersMayWriteTo) {
  // A folder every user may write to, where another user has put links under the names the
  // channel writes its note of the write to.
  const std::filesystem::path shared = prefix_.path() / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const std::filesystem::path victim = prefix_.path() / "victim";
  std::ofstream(victim) << "precious\n";
  std::filesystem::create_symlink(victim, shared / "vmacpi-last-write.tmp");
  std::filesystem::create_symlink(victim, shared / "vmacpi-last-write");
  const auto old = platform::testing::ReadEnvironment("SKYRAMP_RUNTIME_DIR");
  platform::testing::SetEnvironment("SKYRAMP_RUNTIME_DIR", shared.c_str());

  ASSERT_EQ(AcpiInit(), 1u);
  platform::testing::RecordingDebugOutput debug;
  EXPECT_EQ(AcpiSetItem(kLevelId, 1, ACPI_SET_KEEP), 0u) << "the write reports failure";
  EXPECT_EQ(Value(kLevelId), 0u) << "the value was written all the same";
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious\n");
  bool said = false;
  for (const std::wstring& line : debug.lines()) {
    said = said || line.find(L"may be written by other users (mode 0777)") != std::wstring::npos;
  }
  EXPECT_TRUE(said) << "no debugger line says why";
  platform::testing::SetEnvironment("SKYRAMP_RUNTIME_DIR", old ? old->c_str() : nullptr);
}
#endif

// Without a Backend setting the channel chooses ("auto"); a board file named in the settings
// is always the simulated board's, and on Windows "auto" is the simulated board.
TEST_F(ChannelTest, AutoIsTheDefaultAndTakesANamedBoardFile) {
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kSettingsKey,
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->DeleteValue(L"Backend"));
  EXPECT_EQ(ReadSettings().backend, L"auto");

  SetBoardSetting(L"Board", WriteBoard("mine.board",
                                       "board \"Mine\"\ngroup 15\n  item 0x0F080001 string\n"
                                       "    text \"Only\"\n    text \"Two\"\n    value 1\n"));
  ASSERT_EQ(AcpiInit(), 1u);
  EXPECT_EQ(Value(kLevelId), 1u);
#if defined(_WIN32)
  SetBoardSetting(L"Board", L"");
  ASSERT_EQ(AcpiInit(), 1u);
  std::uint32_t capacity = sizeof buffer_;
  EXPECT_NE(AcpiGGrp(1, buffer_, &capacity), 0u);  // the embedded board's first group
#endif
}

}  // namespace
}  // namespace vmacpi
