// The case client with its two threads running: events reach the client on the threads, a
// pause or a stop that comes during a poll or a reading takes effect after it without letting
// it undo the sleep lights or the closing, and the client ends its threads before it goes.
#include <algorithm>

#include "app/SensorThread.h"
#include "app/StatusThread.h"
#include "tests/app/case_client_fixture.h"

namespace skyramp::testing {
namespace {

class ClientThreads : public CaseClientTest {
 protected:
  // A supported client with the hardware monitor at the fallback path, started at level.
  void Start(std::int32_t level, std::int32_t raw_temperature) {
    sensor.Install(loader, kFallbackSensorPath);
    sensor.SetTemperature(raw_temperature);
    MakeClient();
    ASSERT_EQ(client->supported(), 1);
    client->SetLevel(level);
    client->Start();
  }
  // Both threads have finished a cycle and sleep.
  void WaitBothAsleep() { ASSERT_TRUE(clock.WaitForSleepers(2)); }
  std::size_t polls() const { return hid.requests().size(); }
  // How many sleeps of this length the threads began: a thread begins its sleep only after
  // its cycle, events included, is over.
  std::size_t SleepsOf(platform::DWORD milliseconds) const {
    const std::vector<platform::DWORD> sleeps = clock.sleeps();
    return static_cast<std::size_t>(std::count(sleeps.begin(), sleeps.end(), milliseconds));
  }
};

TEST_F(ClientThreads, TemperatureAndSwitchReachTheClientOnTheirThreads) {
  host.SetStepResult(2);
  hid.QueueReply(StatusReply(0x11));  // switch pressed, case open
  Start(1, 720);
  ASSERT_TRUE(hid.WaitRequests(1));
  WaitBothAsleep();
  EXPECT_EQ(host.calls(), std::vector<std::string>{"StepLevel"});
  EXPECT_EQ(client->GetLevel(), 2);
  const std::vector<Payload> writes = hid.writes();
  EXPECT_NE(std::find(writes.begin(), writes.end(), Lights(0, 0, 50, 67)), writes.end());
}

TEST_F(ClientThreads, AnOpenFailureRollsBackOnTheStatusThread) {
  host.SetRollbackResult(0);
  hid.QueueReply(StatusReply(0x02, 0x20));
  Start(1, 500);
  ASSERT_TRUE(hid.WaitRequests(1));
  WaitBothAsleep();
  EXPECT_EQ(host.calls(), std::vector<std::string>{"RollbackLevel"});
  EXPECT_EQ(client->GetLevel(), 0);
  EXPECT_EQ(hid.writes().back(), Lights(0, 20, 0, 0));
}

TEST_F(ClientThreads, SuspendDuringAPollPausesAfterItAndDropsItsSwitch) {
  Start(2, 500);
  WaitBothAsleep();
  hid.QueueReply(StatusReply(0x11));
  hid.CloseReadGate();
  clock.Advance(kStatusCycleMs);
  ASSERT_TRUE(hid.WaitReadInside());  // the second poll is under way

  client->Suspend();  // does not wait for the poll
  EXPECT_EQ(hid.writes().back(), Lights(1, 0, 0, 0));
  hid.ClearWrites();
  hid.OpenReadGate();
  // The sensor thread paused at once; the status thread pauses after its poll.
  ASSERT_TRUE(Eventually([&] { return SleepsOf(kStatusCycleMs) == 2; }));
  ASSERT_TRUE(Eventually([&] { return clock.sleepers() == 0; }));
  clock.Advance(10 * kSensorCycleMs);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(hid.writes().empty());

  // Paused, not asleep: Resume polls again at once, without the clock moving.
  client->Resume();
  ASSERT_TRUE(hid.WaitRequests(3));
  WaitBothAsleep();
  EXPECT_EQ(hid.writes().front(), CaseState(1));
}

TEST_F(ClientThreads, AReadingUnderWayWhenSuspendComesIsSentOnResume) {
  Start(1, 500);
  WaitBothAsleep();
  sensor.SetTemperature(800);
  sensor.CloseGate();
  clock.Advance(kSensorCycleMs);
  ASSERT_TRUE(sensor.WaitInside());
  client->Suspend();
  hid.ClearWrites();
  sensor.OpenGate();
  ASSERT_TRUE(Eventually([&] { return SleepsOf(kSensorCycleMs) == 2; }));
  EXPECT_TRUE(hid.writes().empty());  // the sleep lights stay

  client->Resume();
  EXPECT_EQ(hid.writes(), (std::vector<Payload>{CaseState(1), Lights(0, 0, 100, 83)}));
}

TEST_F(ClientThreads, StopDuringAPollLeavesTheCaseClosedAndDim) {
  Start(1, 500);
  WaitBothAsleep();
  hid.QueueReply(StatusReply(0x11));
  hid.CloseReadGate();
  clock.Advance(kStatusCycleMs);
  ASSERT_TRUE(hid.WaitReadInside());

  client->Stop();
  hid.OpenReadGate();
  client.reset();  // waits for both threads to end
  EXPECT_TRUE(host.calls().empty());
  const std::vector<Payload> writes = hid.writes();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2], Lights(0, 20, 0, 0));
  EXPECT_EQ(writes.back(), CaseState(2));
  EXPECT_EQ(clock.sleepers(), 0u);
}

TEST_F(ClientThreads, DestroyingARunningClientEndsItsThreadsFirst) {
  Start(0, 500);
  WaitBothAsleep();
  const std::size_t polls_before = polls();
  client.reset();
  EXPECT_EQ(clock.sleepers(), 0u);
  EXPECT_EQ(polls(), polls_before);
  EXPECT_EQ(loader.open_count(L"HidLink.dll"), 0);
}

}  // namespace
}  // namespace skyramp::testing
