// The device links end to end on a private X server with the real processes: skyramp on the
// simulated board, HidLink talking to the casesim process, the hardware monitor stand-in
// (aaSensorLib.so beside the program) reading a hwmon tree of the test's own. The switch of
// the simulated case steps the level on the board, a failed opening rolls it back, the
// temperature in the tree sets the case's lights and fan, a sleep and a wake restore the
// case, and the close request leaves it closed with the dim blue light. The X server going
// away ends the program as the end of the session does: the case closed, the dim blue light.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_prefix.h"
#include "platform/testing/x11_driver.h"
#include "tests/suite/sensorlib/hwmon_tree.h"
#include "tests/support/child_process.h"
#include "tests/support/display_loss.h"
#include "tests/support/scoped_environment.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::kEventLimit;
using test_support::ScopedEnvironment;

constexpr int kCpu = 0;  // hwmon0, the processor's sensor

// The whole output of a tool run to its end.
std::string RunForOutput(const std::vector<std::string>& argv) {
  ChildProcess tool;
  if (!tool.Start(argv)) {
    return "did not start";
  }
  std::string output;
  while (const std::optional<std::string> line = tool.ReadLine(kEventLimit)) {
    output += *line + "\n";
  }
  tool.Wait(kEventLimit);
  return output;
}

class DeviceLinksEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path runtime = prefix_.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    socket_ = (runtime / "casesim.sock").string();
    Set("XDG_RUNTIME_DIR", runtime.string());
    Set("XDG_DATA_HOME", (prefix_.path() / "data").string());
    Set("SKYRAMP_MESSAGEBOX", "stderr");
    Set("SKYRAMP_WINDOW_SYSTEM", "x11");
    Set("SKYRAMP_HID_TRANSPORT", "casesim");
    Set("SKYRAMP_CASESIM_SOCKET", socket_);
    Set("SKYRAMP_SENSORLIB_SYSFS_ROOT", tree_.root().string());
    // A system bus of this machine must not deliver its sleeps to the program under test.
    Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyramp-test-bus");
    tree_.AddDevice(kCpu, "coretemp");
    tree_.Set(kCpu, "temp1_input", 45000);

    ASSERT_TRUE(server_.Start()) << server_.error();
    ASSERT_TRUE(casesim_.Start({CASESIM_PATH, "serve", "--socket", socket_, "--quiet"}));
    ASSERT_TRUE(casesim_.ReadLine(kEventLimit)) << "casesim did not start";
    ASSERT_EQ(Run({BIOS_PATH, "set", "0x0F080001", "0"}), 0);
  }

  void Set(const char* name, const std::string& value) {
    environment_.push_back(std::make_unique<ScopedEnvironment>(name, value.c_str()));
  }
  static std::optional<int> Run(const std::vector<std::string>& argv) {
    ChildProcess tool;
    if (!tool.Start(argv)) {
      return std::nullopt;
    }
    return tool.Wait(kEventLimit);
  }
  static std::string BoardLevel() {
    std::string line = RunForOutput({BIOS_PATH, "get", "0x0F080001"});
    return line.substr(0, line.find(" ("));
  }
  std::string CaseStatus() const {
    return RunForOutput({CASESIM_PATH, "--socket", socket_, "status"});
  }
  void Case(const std::string& command) {
    ASSERT_EQ(Run({CASESIM_PATH, "--socket", socket_, command}), 0) << command;
  }

  // Waits (the sensor reads every 2 s) until the simulated case reports every
  // line given and the board holds the level; false with what was seen last.
  ::testing::AssertionResult WaitFor(const std::vector<std::string>& case_lines,
                                     const std::string& board_level) {
    std::string status;
    std::string level;
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (std::chrono::steady_clock::now() < limit) {
      status = CaseStatus();
      level = BoardLevel();
      bool all = level == "0x0F080001 = " + board_level;
      for (const std::string& line : case_lines) {
        all = all && status.find(line + "\n") != std::string::npos;
      }
      if (all) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionFailure() << "board: " << level << "\ncase:\n" << status;
  }
  // Waits until the case controller has answered `polls` status queries after the last report
  // that ends in `command`: the status thread handles each reply before it asks again, so after
  // two of them the program has taken in the case state that followed the command.
  ::testing::AssertionResult WaitForPollsAfter(const std::string& command, int polls) {
    std::string log;
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (std::chrono::steady_clock::now() < limit) {
      log = RunForOutput({CASESIM_PATH, "--socket", socket_, "log"});
      const std::size_t at = log.rfind(command + "\n");
      int seen = 0;
      for (std::size_t from = at; at != std::string::npos;) {
        from = log.find("query: status\n", from + 1);
        if (from == std::string::npos) {
          break;
        }
        ++seen;
      }
      if (seen >= polls) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionFailure() << "case log:\n" << log;
  }
  // Reads skyramp's output until the line comes.
  bool SkyrampSays(const std::string& wanted) {
    while (const std::optional<std::string> line = skyramp_.ReadLine(kEventLimit)) {
      if (*line == wanted) {
        return true;
      }
    }
    return false;
  }

  platform::testing::TempPrefix prefix_;
  sensorlib::testing::HwmonTree tree_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
  std::string socket_;
  platform::testing::XvfbServer server_;
  ChildProcess casesim_;
  ChildProcess skyramp_;
};

TEST_F(DeviceLinksEndToEnd, SwitchRollbackTemperatureSleepAndClose) {
  ASSERT_TRUE(skyramp_.Start({SKYRAMP_PATH}, true));
  // Level 0 at 45 degrees: closed, blue band 1, fan still.
  ASSERT_TRUE(WaitFor({"case: closed", "blue LED: 20", "red LED: 0", "fan: DC 0, PWM 0"}, "0"));

  // The opening fails: the level goes back on the board and the case stays closed.
  Case("fail-open");
  Case("press");
  EXPECT_TRUE(SkyrampSays("debug: *****OPEN_FAILURE*****"));
  EXPECT_TRUE(SkyrampSays("debug: *****Rollback*****"));
  EXPECT_TRUE(WaitFor(
      {"case: closed", "blue LED: 20", "red LED: 0", "fan: DC 0, PWM 0", "armed failures: none"},
      "0"));

  // The switch steps the level: the case opens, red band 1, the fan at its first step.
  Case("press");
  EXPECT_TRUE(WaitFor({"case: open", "blue LED: 0", "red LED: 20", "fan: DC 42, PWM 42"}, "1"));

  // 80 degrees: red band 3, fan step 3.
  tree_.Set(kCpu, "temp1_input", 80000);
  EXPECT_TRUE(WaitFor({"case: open", "red LED: 100", "fan: DC 83, PWM 83"}, "1"));

  // Sleep: closed with the sleep lights; waking: the case as before, the board at its level.
  EXPECT_EQ(Run({CTL_PATH, "power", "4"}), 0);
  EXPECT_TRUE(WaitFor(
      {"case: closed", "LED control: 1", "blue LED: 0", "red LED: 0", "fan: DC 0, PWM 0"}, "1"));
  EXPECT_EQ(Run({CTL_PATH, "power", "18"}), 0);
  EXPECT_EQ(Run({CTL_PATH, "power", "7"}), 0);
  EXPECT_TRUE(WaitFor({"case: open", "LED control: 0", "red LED: 100", "fan: DC 83, PWM 83"}, "1"));

  // The close request: the program ends, the case closed with the dim blue light.
  EXPECT_EQ(Run({CTL_PATH, "close"}), 0);
  EXPECT_EQ(skyramp_.Wait(kEventLimit), 0);
  EXPECT_TRUE(WaitFor(
      {"case: closed", "LED control: 0", "blue LED: 20", "red LED: 0", "fan: DC 0, PWM 0"}, "1"));
}

TEST_F(DeviceLinksEndToEnd, TheXServerGoingAwayEndsTheProgramWithTheCaseClosed) {
  ASSERT_TRUE(skyramp_.Start({SKYRAMP_PATH}, true));
  ASSERT_TRUE(skyramp_.ReadUntil("debug: KeyTap32: watching key presses", kEventLimit))
      << skyramp_.transcript();
  Case("press");
  ASSERT_TRUE(WaitFor({"case: open", "red LED: 20"}, "1"));
  // The poll that saw the press may still report the state it read before the case opened;
  // the next one reports it open. Only then does the program know the case is open and must
  // close it on the way out.
  ASSERT_TRUE(WaitForPollsAfter("write: case state open", 2));

  server_.Stop();
  // One line on standard error, then an orderly end with a failure status, not a signal.
  EXPECT_TRUE(test_support::EndedInOrderAfterTheDisplayWent(skyramp_));
  EXPECT_TRUE(WaitFor(
      {"case: closed", "LED control: 0", "blue LED: 20", "red LED: 0", "fan: DC 0, PWM 0"}, "1"))
      << skyramp_.transcript();
}

}  // namespace
