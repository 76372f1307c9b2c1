// Three threads call HidLink at once, as Skyramp's main, sensor and status threads do.
#include <atomic>
#include <map>
#include <thread>

#include "tests/hidlink/hidlink_fixture.h"
#include "tests/support/thread_sync.h"

namespace hidlink::testing {
namespace {

TEST_F(HidLinkTest, ThreeThreadsNeverInterleaveExchangesAndDiscoverOnce) {
  bus.Add();
  bus.set_yield_inside_operations(true);
  constexpr int kCallsPerThread = 40;
  test_support::Barrier start(3);
  std::atomic<int> failures{0};
  auto writer = [&](BYTE command) {
    start.arrive_and_wait();
    for (int i = 0; i < kCallsPerThread; ++i) {
      const BYTE payload[6] = {command, static_cast<BYTE>(i), 0, 0, 0, 0};
      BYTE result = 0;
      if (link.CmdWrite(payload, 6, &result) != 1) {
        ++failures;
      }
    }
  };
  auto reader = [&] {
    start.arrive_and_wait();
    for (int i = 0; i < kCallsPerThread; ++i) {
      BYTE request[6] = {0x01, 0, 0, 0, 0, 0};
      BYTE* buffer = request;
      link.CmdRead(&buffer, 6);
      if (request[1] != 0x01) {
        ++failures;
      }
    }
  };
  {
    std::jthread main_thread(writer, BYTE{0x01});
    std::jthread sensor_thread(writer, BYTE{0x02});
    std::jthread status_thread(reader);
  }
  EXPECT_EQ(failures.load(), 0);

  const std::vector<HidEvent> events = bus.Events();
  EXPECT_EQ(Count(Kind::Enumerate), 1u);
  // Every opening is followed by that thread's operations and its closing before the next
  // opening: no two exchanges (discovery's included) overlap.
  bool open = false;
  std::thread::id owner;
  std::map<std::thread::id, int> commands;
  for (const HidEvent& e : events) {
    if (e.kind == Kind::Enumerate) {
      continue;
    }
    if (e.kind == Kind::Open) {
      ASSERT_FALSE(open) << "an opening inside another exchange";
      open = true;
      owner = e.thread;
      continue;
    }
    ASSERT_TRUE(open) << "an operation outside an exchange";
    ASSERT_EQ(e.thread, owner) << "another thread inside an exchange";
    if (e.kind == Kind::Close) {
      open = false;
    }
    if (e.kind == Kind::SetFeature && e.report[1] != 0x10) {
      ++commands[e.thread];
    }
  }
  EXPECT_FALSE(open);
  ASSERT_EQ(commands.size(), 3u);
  for (const auto& [thread, count] : commands) {
    EXPECT_EQ(count, kCallsPerThread);
  }
  EXPECT_EQ(clock.sleeps().size(), 2u * kCallsPerThread);  // one 5 ms pause per write
}

}  // namespace
}  // namespace hidlink::testing
