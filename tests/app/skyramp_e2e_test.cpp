// Skyramp end to end on a private X server: the program on the simulated board in a fresh
// prefix, skyramp-ctl as the companion window and as the sender of the program's messages, hot
// keys typed through XTEST and seen by the keyboard hook, and a clean exit on a close request.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/app/e2e_fixture.h"
#include "tests/support/child_process.h"

// After the test framework: Xlib defines macros (None, Bool) that clash with it.
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;

using SkyrampEndToEnd = skyramp::testing::ProgramEndToEnd;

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
  EXPECT_EQ(companion.ReadLine(kEventLimit), kCompanionLine);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");

  // The service's level event tells the companion and writes nothing.
  EXPECT_EQ(Run({CTL_PATH, "service-event"}), 0);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");
  EXPECT_EQ(companion.ReadLine(kEventLimit), kCompanionLine);  // the service event's
  companion.Kill();
  EXPECT_EQ(companion.ReadLine(kEventLimit), std::nullopt);  // and nothing for set-level

  // A companion that answers with a synchronous UM_COMPANION while the program waits for it.
  ChildProcess answering;
  StartCompanion(answering, 0);
  Type({XK_Alt_L, XK_Shift_L, XK_c});
  EXPECT_EQ(answering.ReadLine(kEventLimit), kCompanionLine);
  EXPECT_EQ(answering.ReadLine(kEventLimit), "answered UM_COMPANION wParam=99 lParam=0");
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 0 (Ivy Bridge 3.4G)");

  // An untagged close request is not one; the program still answers afterwards.
  EXPECT_EQ(Run({CTL_PATH, "close", "--wparam", "86"}), 0);
  EXPECT_EQ(Run({CTL_PATH, "store-level", "1"}), 0);
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");

  EXPECT_EQ(Run({CTL_PATH, "close"}), 0);
  EXPECT_EQ(skyramp_.Wait(kEventLimit), 0);
  EXPECT_EQ(Run({CTL_PATH, "set-level", "1"}), 1);  // no program window any more
}

}  // namespace
