// The case client's commands: the level and temperature turned into case state and light and
// fan commands (exact payloads), the thermal override, the case's failures, sleep and resume,
// stopping, and the loading of HidLink.
#include <functional>

#include "tests/app/case_client_fixture.h"

namespace skyramp::testing {
namespace {

using Step = std::function<void(CaseTransformer&)>;

// Each Step helper captures its argument by value and defers a single client call, so a table row
// can hold a sequence of calls as plain data that the test runs in order on the client it makes.
Step Level(std::int32_t level) {
  return [=](CaseTransformer& c) { c.SetLevel(level); };
}
Step Temperature(std::int32_t t) {
  return [=](CaseTransformer& c) { c.ApplyTemperature(t); };
}
Step Status(std::int32_t state, std::int32_t flag) {
  return [=](CaseTransformer& c) { c.OnCaseStatus(state, flag); };
}
Step Switch() {
  return [](CaseTransformer& c) { c.OnSwitchPressed(); };
}
Step Sleep() {
  return [](CaseTransformer& c) { c.Suspend(); };
}
Step Wake() {
  return [](CaseTransformer& c) { c.Resume(); };
}
Step StopIt() {
  return [](CaseTransformer& c) { c.Stop(); };
}

// One row of the command table: the `before` steps bring the client into a state, their writes are
// cleared, then the `steps` run and their writes must equal `commands` exactly, in order.
struct CommandCase {
  const char* name;
  std::vector<Step> before;  // their commands are not looked at
  std::vector<Step> steps;
  std::vector<Payload> commands;
  std::int32_t level_after = -2;  // -2: not looked at
  std::uint32_t rollback_to = 0;  // what the host's RollbackLevel answers
};

class CaseCommands : public CaseClientTest, public ::testing::WithParamInterface<CommandCase> {};

// The host's StepLevel is set to answer 1 and RollbackLevel to answer rollback_to before the
// client exists; ClearWrites between the two step lists makes the comparison see only what `steps`
// sent.
TEST_P(CaseCommands, SendsExactlyThesePayloads) {
  const CommandCase& c = GetParam();
  host.SetStepResult(1);
  host.SetRollbackResult(c.rollback_to);
  MakeClient();
  // If the client were not supported it would send nothing, and an empty `commands` row would then
  // pass for the wrong reason.
  ASSERT_EQ(client->supported(), 1);
  for (const Step& step : c.before) {
    step(*client);
  }
  hid.ClearWrites();
  for (const Step& step : c.steps) {
    step(*client);
  }
  EXPECT_EQ(hid.writes(), c.commands);
  // Every write must also have been handed a length of 6, so a right payload sent with another
  // length still fails.
  for (std::int32_t length : hid.lengths()) {
    EXPECT_EQ(length, 6);
  }
  if (c.level_after != -2) {
    EXPECT_EQ(client->GetLevel(), c.level_after);
  }
}

// Fields fill in declaration order, so a fifth value is level_after and a sixth is rollback_to: in
// OpenFailureAfterARaiseRollsBack the lone 0 expects the level back at 0, while
// CloseFailureAfterALoweringRollsBack expects level 1 with the host answering 1.
const CommandCase kCommandCases[] = {
    {"RefreshAtLevel0BeforeAnyTemperature", {}, {Level(0)}, {CaseState(2), Lights(0, 20, 0, 0)}},
    {"RefreshAtLevel1BeforeAnyTemperature", {}, {Level(1)}, {CaseState(1), Lights(0, 0, 20, 42)}},
    {"Level0At72BlueBand2FanStillWhileClosed",
     {Level(0)},
     {Temperature(72)},
     {Lights(0, 70, 0, 0)}},
    {"Level0From84To85OpensWithoutLights",
     {Level(0), Temperature(84)},
     {Temperature(85)},
     {CaseState(1)}},
    {"Level0From85To83NothingThenAt82Closes",
     {Level(0), Temperature(85)},
     {Temperature(83), Temperature(84), Temperature(83), Temperature(82)},
     {CaseState(2)}},
    {"Level0OpenedByHeatTurnsTheFanOnAt88",
     {Level(0), Temperature(85)},
     {Temperature(88)},
     {Lights(0, 100, 0, 100)}},
    {"Level0At85OpensAndLightsTheNewBand",
     {Level(0), Temperature(50)},
     {Temperature(85)},
     {CaseState(1), Lights(0, 100, 0, 83)}},
    {"RaisedLevelsNeverOpenOrCloseByHeat",
     {Level(1), Temperature(50)},
     {Temperature(90), Temperature(50)},
     {Lights(0, 0, 100, 100), Lights(0, 0, 20, 42)}},
    {"Level2To1AtTheSameTemperatureResendsOnlyTheOpening",
     {Level(2), Temperature(50)},
     {Level(1)},
     {CaseState(1)}},
    {"Level1To0ClosesAndTurnsBlue",
     {Level(1), Temperature(65)},
     {Level(0)},
     {CaseState(2), Lights(0, 70, 0, 0)}},
    {"NegativeLevelOpensWithBothLedsOff", {}, {Level(-1)}, {CaseState(1), Lights(0, 0, 0, 42)}},
    {"SameValuesAreNotSentAgain",
     {Level(1), Temperature(50)},
     {Temperature(51), Temperature(59), Temperature(50)},
     {}},
    {"OpenFailureAfterARaiseRollsBack",
     {Level(0), Temperature(65), Level(1)},
     {Status(2, 2)},
     {Lights(0, 70, 0, 0)},
     0},
    {"CloseFailureAfterALoweringRollsBack",
     {Level(1), Temperature(50), Level(0)},
     {Status(1, 1)},
     {Lights(0, 0, 20, 42)},
     1,
     1},
    {"StatusWithoutFailureOnlyTakesTheState",
     {Level(1), Temperature(50)},
     {Status(2, 0), Temperature(70)},
     {Lights(0, 0, 50, 0)},
     1},
    {"SwitchStepsAndRefreshes",
     {Level(0), Temperature(50)},
     {Switch()},
     {CaseState(1), Lights(0, 0, 20, 42)},
     1},
    {"SuspendAtLevel2ThenResumeResends",
     {Level(2), Temperature(50)},
     {Sleep(), Wake()},
     {CaseState(2), Lights(1, 0, 0, 0), CaseState(1), Lights(0, 0, 20, 42)}},
    {"SuspendAtLevel1ClosesFirst", {Level(1)}, {Sleep()}, {CaseState(2), Lights(1, 0, 0, 0)}},
    {"SuspendAtLevel0OnlyDims", {Level(0)}, {Sleep()}, {Lights(1, 0, 0, 0)}},
    {"SuspendAtLevel3TurnsEverythingOff", {Level(3)}, {Sleep()}, {Lights(0, 0, 0, 0)}},
    {"ResumeAtLevel0ResendsEvenUnchanged",
     {Level(0), Temperature(50), Sleep()},
     {Wake()},
     {CaseState(2), Lights(0, 20, 0, 0)}},
    {"StopAtARaisedLevelDimsAndCloses",
     {Level(1), Temperature(50)},
     {StopIt()},
     {Lights(0, 20, 0, 0), CaseState(2)}},
    {"StopWithTheCaseClosedOnlyDims", {Level(0)}, {StopIt()}, {Lights(0, 20, 0, 0)}},
};

// The name generator turns each row's `name` into the instance name, so names must stay unique and
// usable as test names.
INSTANTIATE_TEST_SUITE_P(Client, CaseCommands, ::testing::ValuesIn(kCommandCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The band and fan step boundaries, seen at level 1 (case open, red LED, fan running) and at
// level 0 (blue LED, fan still while closed).
struct BoundaryCase {
  std::int32_t level;
  std::int32_t t;
  Payload lights;
};

class Boundaries : public CaseClientTest, public ::testing::WithParamInterface<BoundaryCase> {};

// SetLevel already sends a refresh of its own, so only the last write, the one from the
// temperature, is compared.
TEST_P(Boundaries, LightAndFan) {
  const BoundaryCase& c = GetParam();
  MakeClient();
  client->SetLevel(c.level);
  client->ApplyTemperature(c.t);
  ASSERT_FALSE(hid.writes().empty());
  EXPECT_EQ(hid.writes().back(), c.lights) << "t = " << c.t;
}

// Pairs sit on each side of a step: at level 1, 59 gives red 20, 60 gives red 50 with fan 42, and
// 61 gives fan 50, so red steps at 60 and 75 and the fan at 61, 70, 79 and 88; -40 gets the lowest
// band, and level 0 shows blue with the fan at 0.
INSTANTIATE_TEST_SUITE_P(
    Client, Boundaries,
    ::testing::Values(
        BoundaryCase{1, 59, Lights(0, 0, 20, 42)}, BoundaryCase{1, 60, Lights(0, 0, 50, 42)},
        BoundaryCase{1, 61, Lights(0, 0, 50, 50)}, BoundaryCase{1, 69, Lights(0, 0, 50, 50)},
        BoundaryCase{1, 70, Lights(0, 0, 50, 67)}, BoundaryCase{1, 74, Lights(0, 0, 50, 67)},
        BoundaryCase{1, 75, Lights(0, 0, 100, 67)}, BoundaryCase{1, 78, Lights(0, 0, 100, 67)},
        BoundaryCase{1, 79, Lights(0, 0, 100, 83)}, BoundaryCase{1, 87, Lights(0, 0, 100, 83)},
        BoundaryCase{1, 88, Lights(0, 0, 100, 100)}, BoundaryCase{1, -40, Lights(0, 0, 20, 42)},
        BoundaryCase{0, 60, Lights(0, 70, 0, 0)}, BoundaryCase{0, 75, Lights(0, 100, 0, 0)}));

TEST_F(CaseClientTest, OpenFailureRollsBackThroughTheHostAndWritesItsLine) {
  host.SetRollbackResult(0);
  MakeClient();
  client->SetLevel(0);
  client->SetLevel(1);
  // Clearing here makes the failure line the first one recorded after OnCaseStatus.
  debug.clear();
  client->OnCaseStatus(2, 2);
  EXPECT_EQ(host.calls(), std::vector<std::string>{"RollbackLevel"});
  EXPECT_EQ(DebugLines().front(), L"*****OPEN_FAILURE*****");
  // The case stayed closed: a later heat wave opens it.
  hid.ClearWrites();
  // With the rollback answering level 0, 85 is the opening point seen in the table, so a
  // CaseState(1) first shows that the case was still taken as closed.
  client->ApplyTemperature(85);
  EXPECT_EQ(hid.writes().front(), CaseState(1));
}

TEST_F(CaseClientTest, CloseFailureWritesItsLineAndTheCaseCountsAsOpen) {
  host.SetRollbackResult(0);
  MakeClient();
  client->SetLevel(0);
  client->ApplyTemperature(85);  // open by heat
  // The state reported is 2, yet the failure flag 1 is expected to bring the close-failure line.
  client->OnCaseStatus(2, 1);
  EXPECT_EQ(DebugLines().back(), L"*****CLOSE_FAILURE*****");
  hid.ClearWrites();
  client->ApplyTemperature(82);  // counts as open: closes
  EXPECT_EQ(hid.writes(), std::vector<Payload>{CaseState(2)});
}

// Each light command is expected to give one line with its values; DC and PWM both show the duty,
// since Lights puts it in bytes 4 and 5.
TEST_F(CaseClientTest, EveryLightCommandWritesItsDebugLine) {
  MakeClient();
  debug.clear();
  client->SetLevel(1);
  client->ApplyTemperature(90);
  EXPECT_EQ(DebugLines(),
            (std::vector<std::wstring>{
                L"LED_CONTROL: 0; LED PWM: Blue=0; Red=20; Fan PWM: DC=42; PWM=42",
                L"LED_CONTROL: 0; LED PWM: Blue=0; Red=100; Fan PWM: DC=100; PWM=100"}));
}

TEST_F(CaseClientTest, WithoutCmdWriteNothingIsSentButTheLinesAreWritten) {
  // Leaving CmdWrite out of the export table still leaves the client supported, so the refresh's
  // debug line appears with nothing written.
  MakeClient({.write = false});
  ASSERT_EQ(client->supported(), 1);
  client->SetLevel(0);
  EXPECT_TRUE(hid.writes().empty());
  EXPECT_EQ(DebugLines(), std::vector<std::wstring>{
                              L"LED_CONTROL: 0; LED PWM: Blue=20; Red=0; Fan PWM: DC=0; PWM=0"});
}

// The write result is set before the client is made, so the first write at SetLevel(1) already
// fails; 5 falls in the same band and fan step as 0, and no write is expected, so the failed
// values are not sent again.
TEST_F(CaseClientTest, AFailedWriteIsNotRetried) {
  hid.SetWriteResult(0);
  MakeClient();
  client->SetLevel(1);
  hid.ClearWrites();
  client->ApplyTemperature(5);  // same band and fan step as 0
  EXPECT_TRUE(hid.writes().empty());
}

TEST_F(CaseClientTest, MissingHidLinkShowsTheBoxAndTheClientDoesNothing) {
  // Without MakeClient the loader has no HidLink.dll, so the constructor's load fails.
  client = std::make_unique<CaseTransformer>(host, monitor);
  ASSERT_EQ(boxes.shown().size(), 1u);
  const auto box = boxes.shown().front();
  EXPECT_EQ(box.text, L"[CaseTransformer] Load HidLink.dll failed!");
  EXPECT_EQ(box.caption, L"Error!!!");
  EXPECT_EQ(box.type, platform::MB_OK);
  EXPECT_EQ(box.owner, platform::kNoWindow);
  EXPECT_EQ(client->supported(), 0);
  client->Start();
  client->Suspend();
  client->Resume();
  client->Stop();
  // None of the lifecycle calls may write a line once loading failed.
  EXPECT_TRUE(DebugLines().empty());
}

TEST_F(CaseClientTest, UnsupportedClientsMakeNoThreadsAndFreeHidLink) {
  struct Variant {
    const char* name;
    std::int32_t supported;
    bool with_is_supported;
  };
  // The two ways to be unsupported: IsSupported answering 0, or IsSupported missing while the fake
  // would answer 1; each variant gets its own loader and fake HidLink.
  for (const Variant v : {Variant{"IsSupported 0", 0, true}, Variant{"no IsSupported", 1, false}}) {
    SCOPED_TRACE(v.name);
    platform::testing::FakeModuleLoader local_loader;
    FakeHidLink local_hid;
    local_hid.SetSupported(v.supported);
    local_hid.Install(local_loader, {.support = v.with_is_supported});
    auto local = std::make_unique<CaseTransformer>(host, monitor);
    EXPECT_EQ(local->supported(), 0);
    local->Start();
    local->Stop();
    EXPECT_TRUE(local_hid.writes().empty());
    // No thread began a sleep, so Start made no threads.
    EXPECT_EQ(clock.sleepers(), 0u);
    // The sensor thread, which would look for the hardware monitor, was never made.
    EXPECT_EQ(local_loader.requests(), std::vector<std::wstring>{L"HidLink.dll"});
    // Resetting the client must leave HidLink.dll with no open handle.
    local.reset();
    EXPECT_EQ(local_loader.open_count(L"HidLink.dll"), 0);
  }
}

// A supported client loads HidLink.dll and then the sensor library at the fallback path when it is
// made, yet begins no cycle until Start: no sleeper and no CmdRead request.
TEST_F(CaseClientTest, ASupportedClientMakesItsThreadsSuspended) {
  MakeClient();
  ASSERT_EQ(client->supported(), 1);
  EXPECT_EQ(loader.requests(), (std::vector<std::wstring>{L"HidLink.dll", kFallbackSensorPath}));
  EXPECT_EQ(clock.sleepers(), 0u);
  EXPECT_TRUE(hid.requests().empty());  // no poll before Start
  client.reset();
  // After destruction no handle of HidLink.dll may stay open.
  EXPECT_EQ(loader.open_count(L"HidLink.dll"), 0);
}

}  // namespace
}  // namespace skyramp::testing
