// The status polling thread: the request it sends every 500 ms and the rules by which a reply
// becomes the switch event and the status event.
#include "app/StatusThread.h"

#include "tests/app/case_client_fixture.h"

namespace skyramp::testing {
namespace {

// Runs TStatusThread over the fake HID link and the fake clock. Events arrive on the thread's own
// thread, so they are recorded under a mutex.
class StatusPolling : public CaseClientTest {
 protected:
  // A client that supplies CmdRead and makes no threads of its own, and a status thread over
  // it whose events are recorded.
  void MakeThread(FakeHidLink::Exports exports = {}) {
    hid.SetSupported(0);
    MakeClient(exports);
    // The thread only polls once a test calls Resume.
    thread = vcl::Make<TStatusThread>(client.get());
    thread->SetOnStatus([this](std::int32_t state, std::int32_t flag) {
      Record("status " + std::to_string(state) + " " + std::to_string(flag));
    });
    thread->SetOnSwitch([this] { Record("switch"); });
  }
  // Lets the thread poll count times, one poll per 500 ms.
  void Poll(std::size_t count) {
    thread->Resume();
    // Poll i is complete when the i-th request has arrived and the thread sleeps again. The clock
    // advances only between polls, never after the last one, so the thread stays asleep and the
    // counts stay exact. Poll(3) sees requests 1, 2 and 3 with two advances in between.
    for (std::size_t i = 1; i <= count; ++i) {
      ASSERT_TRUE(hid.WaitRequests(i));
      ASSERT_TRUE(clock.WaitForSleepers(1));
      if (i < count) {
        clock.Advance(kStatusCycleMs);
      }
    }
  }
  void Record(std::string event) {
    // Record is called from the status thread while the test reads events().
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Ends the thread while the fake link and clock it uses still exist.
  void TearDown() override { thread.reset(); }

  vcl::Owned<TStatusThread> thread;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

struct ReplyCase {
  const char* name;
  std::vector<Payload> replies;  // one per poll
  std::vector<std::string> events;
  std::vector<std::wstring> debug_lines;
};

class ReplyRules : public StatusPolling, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyRules, RaiseTheseEvents) {
  const ReplyCase& c = GetParam();
  MakeThread();
  for (const Payload& reply : c.replies) {
    hid.QueueReply(reply);
  }
  // The thread sends request n+1 only after it has handled reply n, so waiting for that request
  // means every queued reply has been processed.
  Poll(c.replies.size() + 1);  // one more poll without an answer
  EXPECT_EQ(events(), c.events);
  EXPECT_EQ(DebugLines(), c.debug_lines);
}

// As the cases show, the state sits in status bits 0 and 1, and bit 4 (0x10) is the switch.
// Failure bits 1 to 3 give flag 1 and bits 5 to 7 give flag 2; when both kinds are set, flag 1
// wins (0x22 gives 1). A nonzero flag repeats the event even when the state is unchanged.
const ReplyCase kReplyCases[] = {
    {"FirstValidStatusRaisesTheStatusEvent", {StatusReply(0x01)}, {"status 1 0"}, {}},
    {"SwitchAndNewStateSwitchFirst",
     {StatusReply(0x01), StatusReply(0x12)},
     {"status 1 0", "switch", "status 2 0"},
     {}},
    {"SwitchWithTheStateUnchangedOnlySwitch",
     {StatusReply(0x00), StatusReply(0x10)},
     {"status 0 0", "switch"},
     {}},
    {"SameStateTwiceRaisesOnce", {StatusReply(0x02), StatusReply(0x02)}, {"status 2 0"}, {}},
    {"CloseFailureBitsWinOverOpenFailureBits",
     {StatusReply(0x01, 0x22)},
     {"status 1 1"},
     {L"dat[3]: 22"}},
    {"EveryFailureBitCounts",
     {StatusReply(0x01, 0x04), StatusReply(0x01, 0x08), StatusReply(0x01, 0x40),
      StatusReply(0x01, 0x80)},
     {"status 1 1", "status 1 1", "status 1 2", "status 1 2"},
     {L"dat[3]: 4", L"dat[3]: 8", L"dat[3]: 40", L"dat[3]: 80"}},
    {"FailureBits0And4AreNotFailures",
     {StatusReply(0x01, 0x01), StatusReply(0x01, 0x10)},
     {"status 1 0"},
     {}},
    {"OpenFailureReportedThreeTimes",
     {StatusReply(0x02, 0x20), StatusReply(0x02, 0x20), StatusReply(0x02, 0x20)},
     {"status 2 2", "status 2 2", "status 2 2"},
     {L"dat[3]: 20", L"dat[3]: 20", L"dat[3]: 20"}},
    {"StatesZeroAndThreePassAsTheyAre",
     {StatusReply(0x00), StatusReply(0x03)},
     {"status 0 0", "status 3 0"},
     {}},
    {"UnusedStatusBitsAreIgnored", {StatusReply(0xED)}, {"status 1 0"}, {}},  // bits 2, 3, 5..7
    {"Byte1Not01IgnoresTheWholeReply", {StatusReply(0x12, 0x20, 0x02)}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Status, ReplyRules, ::testing::ValuesIn(kReplyCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(StatusPolling, SendsTheStatusRequestEvery500Ms) {
  MakeThread();
  Poll(3);
  // Each request is 0x01 followed by five zero bytes.
  EXPECT_EQ(hid.requests(), std::vector<Payload>(3, Payload{0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(hid.lengths(), std::vector<std::int32_t>{});  // CmdWrite never called
  EXPECT_EQ(clock.sleeps(), std::vector<platform::DWORD>(3, kStatusCycleMs));
  EXPECT_TRUE(events().empty());  // every exchange failed: nothing raised, nothing written
  EXPECT_TRUE(DebugLines().empty());
}

TEST_F(StatusPolling, WithoutCmdReadEveryPollIsEmpty) {
  // Without CmdRead the thread still sleeps each cycle but sends nothing. A second sleep shows
  // that the loop went on.
  MakeThread({.read = false});
  thread->Resume();
  ASSERT_TRUE(clock.WaitForSleepers(1));
  clock.Advance(kStatusCycleMs);
  ASSERT_TRUE(Eventually([&] { return clock.sleeps().size() == 2; }));
  EXPECT_TRUE(hid.requests().empty());
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace skyramp::testing
