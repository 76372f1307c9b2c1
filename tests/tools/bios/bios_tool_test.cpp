// skyramp-bios over the ACPI channel stand-in on its embedded board.
#include "tools/bios/bios_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "biositems/acpi_linked.h"
#include "platform/testing/recording_message_box.h"
#include "platform/testing/temp_prefix.h"

namespace tools {
namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun Tool(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunBiosTool(args, biositems::LinkedAcpiOperations(), out, err);
  return {status, out.str(), err.str()};
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(BiosTool, ListsTheBoardThroughTheItemLayer) {
  platform::testing::TempPrefix prefix;
  platform::testing::RecordingMessageBox boxes;  // no conversion may complain
  const ToolRun run = Tool({"list"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // Each fragment must appear somewhere in the output. They cover a string item whose flag bit 30
  // is reported, a boolean shown as on, and a number item with named and decimal choices.
  for (const char* line : {
           "Group 15\n  0x0F080001  string   value 0 (Ivy Bridge 3.4G)  [flag bit 30: not for "
           "Skyramp]\n      0  Ivy Bridge 3.4G\n",
           "  0x02070002  boolean  value 1 (on)\n",
           "  0x020C0001  number   value 0 (Auto)\n      0  Auto\n      1  Off\n      2  0.50\n",
           "       9  -0.05\n      10  0.00\n",
       }) {
    EXPECT_TRUE(Has(run.out, line)) << "missing:\n" << line << "\nin:\n" << run.out;
  }
  EXPECT_TRUE(boxes.shown().empty());
  // With a group number given, list prints only that group.
  EXPECT_EQ(Tool({"list", "2"}).out.find("Group 15"), std::string::npos);
}

TEST(BiosTool, SetsAndGetsValues) {
  platform::testing::TempPrefix prefix;
  ToolRun run = Tool({"set", "0x0F080001", "2"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // set echoes the new value with its choice name.
  EXPECT_EQ(run.out, "0x0F080001 = 2 (Ivy Bridge 4.2G)\n");
  // get also accepts the id without 0x, in lower case.
  EXPECT_EQ(Tool({"get", "0f080001"}).out, "0x0F080001 = 2 (Ivy Bridge 4.2G)\n");
  EXPECT_EQ(Tool({"set", "0x02070002", "0"}).out, "0x02070002 = 0 (off)\n");
}

TEST(BiosTool, ExplainsWhatWentWrongWithItsExitStatus) {
  platform::testing::TempPrefix prefix;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* error;
  } cases[] = {
      {{}, kExitUsage, "a command is missing"},
      {{"frob"}, kExitUsage, "unknown command \"frob\""},
      {{"get"}, kExitUsage, "\"get\" takes ID"},
      {{"get", "xyz"}, kExitUsage, "\"xyz\" is not an item id"},
      {{"set", "0x0F080001", "-1"}, kExitUsage, "\"-1\" is not a value"},
      {{"list", "256"}, kExitUsage, "\"256\" is not a group number"},
      {{"set", "0x0F080001", "3"}, kExitFailed, "did not take the value 3"},
      {{"get", "0x7F000001"}, kExitFailed, "item 0x7F000001 cannot be read"},
      {{"list", "99"}, kExitFailed, "group 99 cannot be read"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Has(run.err, c.error)) << run.err;
  }
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_TRUE(Has(help.out, "Usage: skyramp-bios"));
}

}  // namespace
}  // namespace tools
