// The director is made exactly once, also when two threads ask for it at the same moment (the
// main thread at start-up and the case client's status polling thread). Its own test program:
// the director lives as long as the process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/Director.h"
#include "platform/testing/fake_modules.h"
#include "platform/testing/fixed_process_info.h"
#include "tests/support/thread_sync.h"

namespace skyramp {
namespace {

std::atomic<int> hooks{0};
std::int32_t FakeHook() {
  ++hooks;
  return 1;
}

TEST(DirectorInstance, IsMadeOnceWhenTwoThreadsAskAtTheSameTime) {
  platform::testing::FixedExecutablePath program(L"Z:\\opt\\skyramp\\skyramp");
  platform::testing::FakeModuleLoader modules;
  modules.Add(L"KeyTap32.dll", {{"Hook", reinterpret_cast<void*>(&FakeHook)}});
  test_support::Latch start(2);
  Director* seen[2] = {nullptr, nullptr};
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();
      seen[i] = &Director::Instance();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(&Director::Instance(), seen[0]);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(modules.requests().size(), 1u);
}

}  // namespace
}  // namespace skyramp
