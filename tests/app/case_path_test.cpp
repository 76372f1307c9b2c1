// The case path of the main form with the system's notifications: the form registers its
// window on the case path only, so that sleep, waking and the end of the session reach the
// case client, and lets go of the registration when it goes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/Main.h"
#include "platform/core/service.h"
#include "platform/user32/system_events.h"
#include "tests/app/app_test_support.h"

namespace skyramp {
namespace {

using platform::SystemEvent;
using testing::AppFixture;
using testing::EventLog;
using testing::FakeAcpi;
using testing::FakeHidLink;
using Commands = std::vector<FakeHidLink::Payload>;
using Events = std::vector<std::string>;

class RecordingSource : public platform::SystemEventSource {
 public:
  void Start(std::function<void(SystemEvent)>) override { ++starts; }
  int starts = 0;
};

struct CasePathFixture : AppFixture {
  RecordingSource source;
  platform::ScopedService<platform::SystemEventSource> scope{source};
};

TEST(CasePath, SleepWakingAndTheSessionsEndReachTheCaseClient) {
  CasePathFixture app;
  app.AddHidLink(true);
  FakeAcpi::SetValue(testing::kLevelItemId, 1);
  app.CreateForm();
  EXPECT_EQ(app.source.starts, 1);
  FakeHidLink::TakeWrites();
  EventLog::Clear();

  platform::DeliverSystemEvent(SystemEvent::Suspending);  // sent: handled when it returns
  EXPECT_EQ(FakeHidLink::TakeWrites(),
            (Commands{FakeHidLink::CaseState(2), FakeHidLink::Lights(1, 0, 0, 0)}));

  // Two resume events: the case's level goes back into the item each time.
  platform::DeliverSystemEvent(SystemEvent::Resumed);
  app.Pump();
  EXPECT_EQ(EventLog::Take(), (Events{"set 1", "set 1"}));
  EXPECT_EQ(FakeHidLink::TakeWrites(),
            (Commands{FakeHidLink::CaseState(1), FakeHidLink::Lights(0, 0, 20, 42),
                      FakeHidLink::CaseState(1)}));

  platform::DeliverSystemEvent(SystemEvent::SessionEnding);
  EXPECT_EQ(FakeHidLink::TakeWrites(),
            (Commands{FakeHidLink::Lights(0, 20, 0, 0), FakeHidLink::CaseState(2)}));

  // A stopped client stays closed, and a form that is gone hears nothing.
  platform::DeliverSystemEvent(SystemEvent::Resumed);
  app.Pump();
  EXPECT_TRUE(FakeHidLink::TakeWrites().empty());
  app.application.DestroyComponents();  // stops the client once more: dim blue
  EXPECT_EQ(FakeHidLink::TakeWrites(), Commands{FakeHidLink::Lights(0, 20, 0, 0)});
  EventLog::Clear();
  platform::DeliverSystemEvent(SystemEvent::Suspending);
  EXPECT_TRUE(EventLog::Take().empty());
  EXPECT_TRUE(FakeHidLink::TakeWrites().empty());
}

TEST(CasePath, TheServicePathAsksForNoNotifications) {
  CasePathFixture app;
  app.AddHidLink(false);
  app.CreateForm();
  EXPECT_EQ(app.source.starts, 0);
}

}  // namespace
}  // namespace skyramp
