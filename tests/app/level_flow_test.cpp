// The level-up flow through the form's messages and operations: bounds, the order of reads,
// writes, display requests and companion notifications, rollback targets, the service event,
// the close request, power and session messages on both paths, and the inherited handling of
// every message of the table.
#include <gtest/gtest.h>

#include "app/Main.h"
#include "tests/app/app_test_support.h"

namespace skyramp {
namespace {

using namespace platform;
using testing::AppFixture;
using testing::CompanionWindow;
using testing::EventLog;
using testing::FakeAcpi;
using testing::OverlayRecorder;
using Events = std::vector<std::string>;
using Levels = std::vector<std::int32_t>;

// The main form, with every message that reaches the inherited handling logged
// ("inherited <message>").
class TRecordingMainForm : public TMainForm {
 public:
  using TMainForm::TMainForm;

 protected:
  void DefaultHandler(vcl::TMessage& message) override {
    if (message.Msg >= WM_USER || message.Msg == WM_ENDSESSION ||
        message.Msg == WM_POWERBROADCAST) {
      EventLog::Add("inherited " + std::to_string(message.Msg));
    }
    TMainForm::DefaultHandler(message);
  }
};

// A form on the service path (no case) or the case path, over the level item with three
// positions holding level.
struct FlowFixture : AppFixture {
  explicit FlowFixture(bool case_attached = false, std::uint32_t level = 0) {
    AddHidLink(case_attached);
    FakeAcpi::SetValue(testing::kLevelItemId, level);
    form = &application.CreateForm<TRecordingMainForm>(
        MainFormLinks{FakeAcpi::Operations(), testing::FakeService::Operations()});
    EventLog::Clear();
    testing::FakeHidLink::TakeWrites();
  }
  // The case commands since the last look (those of the start-up are dropped).
  static std::vector<testing::FakeHidLink::Payload> CaseCommands() {
    return testing::FakeHidLink::TakeWrites();
  }
  void Send(UINT message, WPARAM wparam, LPARAM lparam) {
    AppFixture::Send(*form, message, wparam, lparam);
  }

  TMainForm* form = nullptr;
};

TEST(LevelFlow, ApplyLevelWritesOnlyPositionsOfTheItem) {
  const struct {
    LPARAM level;
    Events events;
    Levels shown;
  } cases[] = {
      {2, {"inherited 2029", "get", "set 2"}, {2}},
      {0, {"inherited 2029", "get", "set 0"}, {0}},
      {3, {"inherited 2029"}, {}},
      {-1, {"inherited 2029"}, {}},  // 0xFFFFFFFF
  };
  for (const auto& c : cases) {
    FlowFixture flow(true, 1);
    CompanionWindow companion;
    flow.Send(UM_COMPANION, COMPANION_SET_LEVEL, c.level);
    EXPECT_TRUE(OverlayRecorder::LevelsShown().empty());  // the display request is posted
    flow.Pump();
    // The companion window is not told of a level it asked for.
    EXPECT_EQ(EventLog::Take(), c.events) << c.level;
    EXPECT_EQ(OverlayRecorder::LevelsShown(), c.shown) << c.level;
    // The case is told of an applied level only.
    EXPECT_EQ(flow.CaseCommands().empty(), c.shown.empty()) << c.level;
    EXPECT_EQ(flow.form->CaseClient()->GetLevel(), c.shown.empty() ? 1 : c.level);
    EXPECT_EQ(flow.form->SavedLevel(), c.shown.empty() ? 0u : 1u);  // the value before the write
    EXPECT_EQ(FakeAcpi::Value(), c.shown.empty() ? 1u : static_cast<std::uint32_t>(c.level));
  }
}

TEST(LevelFlow, StepLevelWrapsToTheFirstLevelAndTellsTheCompanionAfterTheDisplayRequest) {
  FlowFixture flow(true, 2);
  CompanionWindow companion;
  EXPECT_EQ(flow.form->StepLevel(), 0u);
  EXPECT_EQ(EventLog::Take(), (Events{"get", "set 0"}));
  EXPECT_EQ(flow.form->SavedLevel(), 2u);
  // Both the display request and the notification wait in the queue, in that order.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UM_SHOW_LEVEL);
  EXPECT_EQ(msg.wParam, MESSAGE_TAG);
  EXPECT_EQ(msg.lParam, 0);
  // The display's own pump serves the notification while the level is shown.
  DispatchMessageW(&msg);
  EXPECT_EQ(EventLog::Take(), Events{"companion 99 99"});
  EXPECT_EQ(OverlayRecorder::LevelsShown(), Levels{0});
  flow.Pump();
  EXPECT_TRUE(EventLog::Take().empty());
  // StepLevel leaves the case to the client that called it.
  EXPECT_TRUE(flow.CaseCommands().empty());

  EXPECT_EQ(flow.form->StepLevel(), 1u);
  flow.Pump();
  EXPECT_EQ(EventLog::Take(), (Events{"get", "set 1", "companion 99 99"}));
  EXPECT_EQ(flow.form->SavedLevel(), 0u);
}

TEST(LevelFlow, RollbackReturnsToTheLevelBeforeTheLastChange) {
  FlowFixture flow(true, 2);
  flow.debug.clear();
  // Before any change the saved level is 0.
  EXPECT_EQ(flow.form->RollbackLevel(), 0u);
  EXPECT_EQ(EventLog::Take(), Events{"set 0"});
  ASSERT_EQ(flow.debug.lines().size(), 1u);
  EXPECT_EQ(flow.debug.lines()[0], L"*****Rollback*****");

  // StoreLevel (1) from level 2: nothing shown, nobody told; a rollback returns to 2, twice.
  FakeAcpi::SetValue(testing::kLevelItemId, 2);
  CompanionWindow companion;
  flow.Pump();
  EventLog::Clear();
  flow.Send(UM_COMPANION, COMPANION_STORE_LEVEL, 1);
  flow.Pump();
  EXPECT_EQ(EventLog::Take(), (Events{"inherited 2029", "get", "set 1"}));
  EXPECT_EQ(OverlayRecorder::LevelsShown(), Levels{0});  // only the first rollback's
  EXPECT_TRUE(flow.CaseCommands().empty());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(flow.form->RollbackLevel(), 2u);
    flow.Pump();
    EXPECT_EQ(EventLog::Take(), (Events{"set 2", "companion 99 99"}));
    EXPECT_EQ(flow.form->SavedLevel(), 2u);
  }
  EXPECT_EQ(OverlayRecorder::LevelsShown(), (Levels{0, 2, 2}));
}

TEST(LevelFlow, StoreLevelRejectsAValueThatIsNotAPosition) {
  for (const LPARAM value : {3, -1}) {
    FlowFixture flow(false, 1);
    flow.Send(UM_COMPANION, COMPANION_STORE_LEVEL, value);
    flow.Pump();
    EXPECT_EQ(EventLog::Take(), Events{"inherited 2029"}) << value;
    EXPECT_EQ(FakeAcpi::Value(), 1u);
  }
}

TEST(LevelFlow, WithoutTheLevelItemNoLevelIsAppliedStoredOrShown) {
  AppFixture app;
  FakeAcpi::SetGroup({});
  TMainForm& form = app.CreateForm();
  EventLog::Clear();
  form.ApplyLevel(0);
  form.StoreLevel(0);
  form.ShowCurrentLevel();
  app.Pump();
  EXPECT_TRUE(EventLog::Take().empty());
  EXPECT_TRUE(OverlayRecorder::LevelsShown().empty());
}

TEST(LevelFlow, TheServicesLevelEventTellsTheCompanionFirstThenShowsTheCurrentLevel) {
  FlowFixture flow(false, 2);
  {
    CompanionWindow companion;
    flow.Send(UM_SERVICE_EVENT, MESSAGE_TAG, static_cast<LPARAM>(LEVEL_EVENT));
    flow.Pump();
    EXPECT_EQ(EventLog::Take(), (Events{"companion 99 99", "get"}));
    EXPECT_EQ(OverlayRecorder::LevelsShown(), Levels{2});
  }
  // Without the companion window only the level is shown.
  flow.Send(UM_SERVICE_EVENT, MESSAGE_TAG, static_cast<LPARAM>(LEVEL_EVENT));
  flow.Pump();
  EXPECT_EQ(EventLog::Take(), Events{"get"});
  EXPECT_EQ(OverlayRecorder::LevelsShown(), (Levels{2, 2}));
  EXPECT_EQ(flow.form->SavedLevel(), 0u);  // nothing written
}

TEST(LevelFlow, TheDisplayHoldsARequestedLevelToThePictures) {
  FlowFixture flow;
  for (const LPARAM level : {7, -1, 1, 3, static_cast<LPARAM>(0x80000000u)}) {
    PostMessageW(flow.form->Handle(), UM_SHOW_LEVEL, MESSAGE_TAG, level);
    flow.Pump();
  }
  EXPECT_EQ(OverlayRecorder::LevelsShown(), (Levels{2, 0, 1, 2, 0}));
}

TEST(LevelFlow, OnlyATaggedCloseRequestClosesTheProgram) {
  {
    FlowFixture flow;
    flow.Send(UM_CLOSE_REQUEST, 86, 0);
    flow.Pump();
    EXPECT_FALSE(flow.application.Terminated());
    EXPECT_EQ(EventLog::Take(), Events{"inherited 1024"});
  }
  FlowFixture flow;
  flow.Send(UM_CLOSE_REQUEST, 0x155, 0);  // the low byte is the tag
  flow.Pump();
  EXPECT_TRUE(flow.application.Terminated());
  EXPECT_TRUE(EventLog::Take().empty());
}

TEST(LevelFlow, ResumeWritesTheCasesLevelAndSuspendPausesTheClient) {
  using testing::FakeHidLink;
  FlowFixture flow(true, 0);
  flow.form->CaseClient()->SetLevel(2);
  flow.CaseCommands();
  for (const WPARAM resume :
       {PBT_APMRESUMESUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMECRITICAL}) {
    flow.Send(WM_POWERBROADCAST, resume, 0);
  }
  flow.Send(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  flow.Send(WM_POWERBROADCAST, PBT_APMSTANDBY, 0);
  flow.Send(WM_POWERBROADCAST, 10, 0);  // PBT_POWERSETTINGCHANGE: nothing
  flow.Send(WM_ENDSESSION, 0, 0);
  flow.Pump();
  EXPECT_EQ(EventLog::Take(), (Events{"set 2", "set 2", "set 2"}));
  // Three resumes (the case opens for level 2), suspend and standby (closed, sleep lights),
  // the end of the session (dim blue; the case is closed already).
  const auto open = FakeHidLink::CaseState(1);
  const auto closed = FakeHidLink::CaseState(2);
  const auto sleep_lights = FakeHidLink::Lights(1, 0, 0, 0);
  EXPECT_EQ(flow.CaseCommands(),
            (std::vector<FakeHidLink::Payload>{open, open, open, closed, sleep_lights, closed,
                                               sleep_lights, FakeHidLink::Lights(0, 20, 0, 0)}));
  EXPECT_TRUE(OverlayRecorder::LevelsShown().empty());
}

TEST(LevelFlow, PowerAndSessionMessagesDoNothingOnTheServicePath) {
  FlowFixture flow(false, 1);
  for (const WPARAM event : {4, 5, 6, 7, 18}) {
    flow.Send(WM_POWERBROADCAST, event, 0);
  }
  flow.Send(WM_ENDSESSION, 1, 0);
  flow.Pump();
  EXPECT_TRUE(EventLog::Take().empty());
  EXPECT_FALSE(flow.application.Terminated());
}

TEST(LevelFlow, MessagesReachTheInheritedHandlingAsTheTableSays) {
  const struct {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool inherited;
  } cases[] = {
      {WM_ENDSESSION, 0, 0, false},
      {WM_POWERBROADCAST, 99, 0, false},
      {UM_CLOSE_REQUEST, 0x255, 0, false},
      {UM_CLOSE_REQUEST, 85 + 256 * 3 + 1, 0, true},
      {UM_SERVICE_EVENT, MESSAGE_TAG, 0x12345, true},
      {UM_SERVICE_EVENT, 84, static_cast<LPARAM>(LEVEL_EVENT), true},
      {UM_SHOW_LEVEL, 0, 1, false},
      {UM_HOTKEY, MESSAGE_TAG, 0x12345, false},  // a code of no hot key
      {UM_HOTKEY, 84, 0x05000041, true},
      {UM_COMPANION, 100, 1, true},
      {UM_NOTIFY_COMPANION, 84, 0, true},
      {WM_USER + 7, MESSAGE_TAG, 0, true},
  };
  for (const auto& c : cases) {
    FlowFixture flow;
    flow.Send(c.message, c.wparam, c.lparam);
    const Events events = EventLog::Take();
    EXPECT_EQ(events, c.inherited ? Events{"inherited " + std::to_string(c.message)} : Events{})
        << c.message << " " << c.wparam;
    if (c.message != UM_CLOSE_REQUEST) {
      flow.Pump();
      EXPECT_FALSE(flow.application.Terminated());
    }
  }
}

}  // namespace
}  // namespace skyramp
