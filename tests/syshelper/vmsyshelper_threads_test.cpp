// Host threads calling VmSysHelper at the same time, over the real ACPI channel stand-in.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/testing/fixed_process_info.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/recording_message_box.h"
#include "platform/testing/temp_prefix.h"
#include "tests/syshelper/helper_host.h"

namespace syshelper {
namespace {

using HostThreads = testing::HelperHost;

// Four threads run init, support, set, get and sometimes uninit on the same process-wide state.
// Thread t unloads in rounds t, t+5 and t+10. Values set are (t+round)%3, so any successful read
// must be below 3. The calls' results are not checked, only that they interleave without a box or
// a bad value.
TEST_F(HostThreads, TakeTurnsWithTheProcessWideState) {
  platform::testing::TempPrefix prefix;
  platform::testing::FixedExecutablePath host(BinFolder() + L"host");
  platform::testing::RecordingDebugOutput debug;
  platform::testing::RecordingMessageBox boxes;

  constexpr int kThreads = 4;
  constexpr int kRounds = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        init();
        support_skyramp();
        set_item_value(0x0F080001, static_cast<std::uint32_t>((t + round) % 3));
        std::uint32_t value = 0;
        if (get_item_value(0x0F080001, &value)) {
          EXPECT_LT(value, 3u);
        }
        if (round % 5 == t) {
          uninit();
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_TRUE(boxes.shown().empty());
  // After all threads finish, support works again, loading the library anew when the last call was
  // an uninit.
  EXPECT_TRUE(support_skyramp());
  EXPECT_TRUE(uninit());
}

}  // namespace
}  // namespace syshelper
