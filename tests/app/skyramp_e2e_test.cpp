// Skyramp end to end on a private X server: the program on the simulated board in a fresh
// prefix, skyramp-ctl as the companion window and as the sender of the program's messages, hot
// keys typed through XTEST and seen by the keyboard hook, and a clean exit on a close request.
#include <gtest/gtest.h>

// After the test framework: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/temp_prefix.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::ScopedEnvironment;

constexpr const char* kCompanionLine = "UM_COMPANION wParam=99 lParam=99";

class SkyrampEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path runtime = prefix_.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment_.push_back(std::make_unique<ScopedEnvironment>("XDG_RUNTIME_DIR", runtime.c_str()));
    environment_.push_back(
        std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", (prefix_.path() / "data").c_str()));
    environment_.push_back(std::make_unique<ScopedEnvironment>("SKYRAMP_MESSAGEBOX", "stderr"));
    environment_.push_back(std::make_unique<ScopedEnvironment>("SKYRAMP_WINDOW_SYSTEM", "x11"));
    ASSERT_TRUE(server_.Start()) << server_.error();
    keys_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(keys_, nullptr);
  }
  void TearDown() override {
    if (keys_) {
      XCloseDisplay(keys_);
    }
  }

  // Starts skyramp and waits until its keyboard hook watches the display.
  void StartSkyramp() {
    ASSERT_TRUE(skyramp_.Start({SKYRAMP_PATH}, true));
    for (;;) {
      const std::optional<std::string> line = skyramp_.ReadLine(20s);
      ASSERT_TRUE(line) << "skyramp did not start its keyboard hook";
      if (*line == "debug: KeyTap32: watching key presses") {
        return;
      }
    }
  }
  // Starts skyramp-ctl as the companion window (answering with a level, if given).
  void StartCompanion(ChildProcess& companion, std::optional<int> answer = std::nullopt) {
    std::vector<std::string> argv = {CTL_PATH, "--companion"};
    if (answer) {
      argv.push_back("--answer");
      argv.push_back(std::to_string(*answer));
    }
    ASSERT_TRUE(companion.Start(argv));
    EXPECT_EQ(companion.ReadLine(10s), "companion window ready");
  }
  // Runs a tool to its end: its exit code.
  static std::optional<int> Run(std::vector<std::string> argv) {
    ChildProcess tool;
    if (!tool.Start(argv)) {
      return std::nullopt;
    }
    return tool.Wait(20s);
  }
  // The level item's value as skyramp-bios reads it from the board.
  static std::string BoardLevel() {
    ChildProcess bios;
    if (!bios.Start({BIOS_PATH, "get", "0x0F080001"})) {
      return "skyramp-bios did not start";
    }
    const std::optional<std::string> line = bios.ReadLine(20s);
    bios.Wait(20s);
    return line.value_or("no answer");
  }
  void Type(std::initializer_list<KeySym> combination) {
    for (const KeySym key : combination) {
      XTestFakeKeyEvent(keys_, XKeysymToKeycode(keys_, key), True, CurrentTime);
    }
    for (auto key = std::rbegin(combination); key != std::rend(combination); ++key) {
      XTestFakeKeyEvent(keys_, XKeysymToKeycode(keys_, *key), False, CurrentTime);
    }
    XSync(keys_, False);
  }

  platform::testing::TempPrefix prefix_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
  test_support::XvfbServer server_;
  Display* keys_ = nullptr;
  ChildProcess skyramp_;
};

TEST_F(SkyrampEndToEnd, LevelsFromTheCompanionHotKeysAndTheServiceThenACleanExit) {
  ChildProcess companion;
  StartCompanion(companion);
  StartSkyramp();

  // A second instance ends at once.
  EXPECT_EQ(Run({SKYRAMP_PATH}), 0);

  // A level set by the companion window is not reported back to it.
  EXPECT_EQ(Run({CTL_PATH, "set-level", "2"}), 0);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 2 (Ivy Bridge 4.2G)");

  // Alt+Shift+B selects level 1; the write comes before the companion is told.
  Type({XK_Alt_L, XK_Shift_L, XK_b});
  EXPECT_EQ(companion.ReadLine(20s), kCompanionLine);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");

  // The service's level event tells the companion and writes nothing.
  EXPECT_EQ(Run({CTL_PATH, "service-event"}), 0);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");
  companion.Kill();
  EXPECT_EQ(companion.ReadLine(5s), kCompanionLine);  // the service event's
  EXPECT_EQ(companion.ReadLine(5s), std::nullopt);    // and nothing for set-level

  // A companion that answers with a synchronous UM_COMPANION while the program waits for it.
  ChildProcess answering;
  StartCompanion(answering, 0);
  Type({XK_Alt_L, XK_Shift_L, XK_c});
  EXPECT_EQ(answering.ReadLine(20s), kCompanionLine);
  EXPECT_EQ(answering.ReadLine(20s), "answered UM_COMPANION wParam=99 lParam=0");
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 0 (Ivy Bridge 3.4G)");

  // An untagged close request is not one; the program still answers afterwards.
  EXPECT_EQ(Run({CTL_PATH, "close", "--wparam", "86"}), 0);
  EXPECT_EQ(Run({CTL_PATH, "store-level", "1"}), 0);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");

  EXPECT_EQ(Run({CTL_PATH, "close"}), 0);
  EXPECT_EQ(skyramp_.Wait(20s), 0);
  EXPECT_EQ(Run({CTL_PATH, "set-level", "1"}), 1);  // no program window any more
}

}  // namespace
