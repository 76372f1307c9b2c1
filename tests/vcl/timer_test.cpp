// TTimer: ticks on the platform clock while enabled, stops with its owner.
#include "vcl/timer.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_clock.h"
#include "tests/vcl/vcl_test_support.h"

namespace vcl {
namespace {

using namespace platform;

TEST(Timer, TicksEveryIntervalWhileEnabled) {
  platform::testing::FakeClock clock(5000);
  vcl::testing::VclFixture vcl;
  TForm& form = vcl.application.CreateForm<TForm>();
  TTimer& timer = CreateOwned<TTimer>(form);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  timer.SetEnabled(false);
  timer.SetInterval(2500);
  int ticks = 0;
  timer.SetOnTimer([&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  });
  clock.Advance(5000);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 0);  // disabled

  timer.SetEnabled(true);
  clock.Advance(2499);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 0);
  clock.Advance(1);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 1);
  clock.Advance(2500);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 2);

  // A new interval starts counting anew.
  clock.Advance(2000);
  timer.SetInterval(1000);
  clock.Advance(999);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 2);
  clock.Advance(1);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 3);

  timer.SetEnabled(false);
  clock.Advance(10000);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 3);

  // An exception from OnTimer ends in the error box; the timer goes on.
  timer.SetOnTimer([&](TObject*) {
    ++ticks;
    throw Exception(L"tick");
  });
  timer.SetEnabled(true);
  clock.Advance(1000);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 4);
  ASSERT_EQ(vcl.boxes.shown().size(), 1u);
  EXPECT_EQ(vcl.boxes.shown()[0].text, L"tick.");

  // Freed with its owner: no more ticks.
  vcl.application.DestroyComponents();
  clock.Advance(5000);
  vcl.application.ProcessMessages();
  EXPECT_EQ(ticks, 4);
}

}  // namespace
}  // namespace vcl
