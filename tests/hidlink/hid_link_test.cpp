/*
 * The tests drive HidLink over the fixture's simulated HID bus and check the exact event sequence
 * on the wire. The first call enumerates once and keeps the list. Each listed device with matching
 * attributes gets an identify exchange, and every later command or status query runs inside its
 * own open/close pair. Writes record one 5 ms pause plus one per silent get-feature, and give up
 * after 500 get-features. Status queries retry up to 500 attempts with no pauses. A failed call
 * leaves the caller's bytes untouched, a device that cannot be opened raises an "Open Fail!"
 * warning, and bad arguments are refused before any discovery starts.
 */
#include "hidlink/hid_link.h"

#include <climits>

#include "hidlink/report.h"
#include "tests/hidlink/hidlink_fixture.h"

namespace hidlink::testing {
namespace {

using casesim::ControllerIdentity;
using casesim::Identification;
using platform::testing::ShownMessageBox;

// The identify request is report id 0x01, command byte 0x10 and six zero bytes; every device whose
// attributes match receives exactly this report during discovery, and nothing else.
constexpr FeatureReport kIdentify{0x01, 0x10, 0, 0, 0, 0, 0, 0};
// The warning raised, with no owner window, each time a command's device cannot be opened.
const ShownMessageBox kOpenFail{platform::kNoWindow, L"Open Fail!", L"Warning",
                                platform::MB_OK | platform::MB_ICONWARNING};

TEST_F(HidLinkTest, DiscoveryChecksIdsThenIdentifiesThenWritesWithExactBytes) {
  bus.Add();
  // The six bytes travel behind report id 0x01 and write marker 0x02, as the expected set-feature
  // below shows; 0x14 and 0x2A come back as blue and fan PWM in the controller's state.
  const BYTE payload[6] = {0x02, 0x00, 0x14, 0x00, 0x2A, 0x2A};
  // 0xEE only changes if CmdWrite copies the reply's last byte into result.
  BYTE result = 0xEE;
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 1);
  EXPECT_EQ(result, 0x01);  // the simulated controller's result byte for a known command

  // The whole conversation: the attribute check, the identify exchange on a fresh opening,
  // then the command on its own opening.
  std::vector<std::pair<Kind, FeatureReport>> wire;
  // Events that are not feature reports carry an empty report, so the whole conversation can be
  // compared in one assertion.
  for (const HidEvent& e : bus.Events()) {
    wire.emplace_back(e.kind, e.report);
  }
  // The identify reply carries the text U F 1 . 0 in bytes 2 to 6; the command reply's last byte,
  // 0x01, is what ends up in result.
  const std::vector<std::pair<Kind, FeatureReport>> expected{
      {Kind::Enumerate, {}},
      {Kind::Open, {}},
      {Kind::Attributes, {}},
      {Kind::Close, {}},
      {Kind::Open, {}},
      {Kind::SetFeature, kIdentify},
      {Kind::GetFeature, {0x01, 0x10, 'U', 'F', '1', '.', '0', 0x00}},
      {Kind::Close, {}},
      {Kind::Open, {}},
      {Kind::SetFeature, {0x01, 0x02, 0x02, 0x00, 0x14, 0x00, 0x2A, 0x2A}},
      {Kind::GetFeature, {0x01, 0x02, 0, 0, 0, 0, 0, 0x01}},
      {Kind::Close, {}},
  };
  EXPECT_EQ(wire, expected);
  // A write answered on its first get-feature pauses once, and an identify answered at once adds
  // no pause.
  EXPECT_EQ(clock.sleeps(), std::vector<platform::DWORD>{5});
  const casesim::ControllerState state = bus.controller(0).State();
  EXPECT_EQ(state.blue, 0x14);
  EXPECT_EQ(state.fan_pwm, 0x2A);
}

// Each length from 0 to 6 copies exactly that many payload bytes after the two header bytes and
// leaves the rest zero, e.g. length 3 sends {01, 02, A1, A2, A3, 0, 0, 0}.
TEST_F(HidLinkTest, PayloadFramingByLength) {
  bus.Add();
  Discover();
  const BYTE payload[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  BYTE result = 0;
  for (std::int32_t length = 0; length <= 6; ++length) {
    SCOPED_TRACE(length);
    // Clearing per pass leaves only this pass's single set-feature to compare.
    bus.ClearEvents();
    EXPECT_EQ(link.CmdWrite(payload, length, &result), 1);
    FeatureReport expected{0x01, 0x02};
    std::copy_n(payload, length, expected.begin() + 2);
    EXPECT_EQ(SentReports(), std::vector<FeatureReport>{expected});
  }
}

TEST_F(HidLinkTest, QuerySendsTheStatusRequestAndCopiesTheStatusReply) {
  bus.Add();
  Discover();
  bus.controller(0).PressSwitch();
  // Bytes 6 and 7 lie past the length of 6, so they must keep their 0xCC.
  BYTE request[8] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCC, 0xCC};
  BYTE* buffer = request;
  link.CmdRead(&buffer, 6);
  // A query is framed like a write but with marker 0x01: report id, 0x01, then the six request
  // bytes.
  const FeatureReport status_request{0x01, 0x01, 0x01, 0, 0, 0, 0, 0};
  EXPECT_EQ(SentReports(), std::vector<FeatureReport>{status_request});
  // Payload byte 1: a valid status; byte 2: closed (2) with the switch bit; byte 3: no failure.
  const BYTE expected[8] = {0x01, 0x01, 0x12, 0x00, 0x00, 0x00, 0xCC, 0xCC};
  EXPECT_TRUE(std::equal(request, request + 8, expected));
  // Status queries never pause, even when answered.
  EXPECT_TRUE(clock.sleeps().empty());

  // A shorter length copies only that many bytes back.
  BYTE partial[6] = {0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  buffer = partial;
  // Length 2 copies back only bytes 0 and 1, so byte 1 becomes 0x01 and 0xBB onward stay as they
  // were.
  link.CmdRead(&buffer, 2);
  const BYTE expected_partial[6] = {0x01, 0x01, 0xBB, 0xCC, 0xDD, 0xEE};
  EXPECT_TRUE(std::equal(partial, partial + 6, expected_partial));
}

TEST_F(HidLinkTest, TwoControllersAreListedAndTheFirstGetsEveryCommand) {
  bus.Add();
  bus.Add();
  const BYTE payload[6] = {0x01, 0x01};
  BYTE result = 0;
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 1);
  BYTE status[6] = {0x01};
  BYTE* buffer = status;
  link.CmdRead(&buffer, 6);
  // Both were identified; the commands went to the first only.
  EXPECT_EQ(bus.controller(1).Received(), std::vector<FeatureReport>{kIdentify});
  // Three reports: the identify, the write and the status query.
  EXPECT_EQ(bus.controller(0).Received().size(), 3u);
  EXPECT_EQ(bus.controller(0).State().case_state, casesim::kCaseOpen);
  EXPECT_EQ(bus.controller(1).State().case_state, casesim::kCaseClosed);

  // With the first unplugged, the second is not used instead.
  bus.controller(0).Unplug();
  // The first entry cannot be opened, so the call fails and the second controller's log still
  // holds only its identify.
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 0);
  EXPECT_EQ(bus.controller(1).Received().size(), 1u);
}

TEST_F(HidLinkTest, OnlyTheExactIdentificationMakesACaseController) {
  // Each entry differs from U F 1 . 0 in one way: a version digit, a letter, letter case, an early
  // zero byte or high bytes.
  const std::vector<Identification> wrong{{'U', 'F', '1', '.', '1'},  {'V', 'F', '1', '.', '0'},
                                          {'u', 'f', '1', '.', '0'},  {'U', 'F', '1', '.', 0},
                                          {0, 'F', '1', '.', '0'},    {'U', 'F', 0, '.', '0'},
                                          {0xFF, 0x80, '1', '.', '0'}};
  for (const Identification& identification : wrong) {
    bus.Add({.identification = identification});
  }
  // No device identifies correctly, so the list ends up empty.
  EXPECT_EQ(link.IsSupported(), 0);
  for (std::size_t i = 0; i < wrong.size(); ++i) {
    EXPECT_EQ(bus.controller(i).Received(), std::vector<FeatureReport>{kIdentify}) << i;
  }
  const BYTE payload[6] = {};
  BYTE result = 0x77;
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 0);
  // A failed write leaves the result byte as it was, and an empty list raises no warning.
  EXPECT_EQ(result, 0x77);
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HidLinkTest, DevicesWithOtherIdsAreNeverSentTheIdentifyCommand) {
  // Only the first two attribute values, 0x1770 and 0xFF00, must match; a device that differs in
  // either is never opened for identify.
  bus.Add({.attributes = {0x1770, 0xFF01, 0x0100}});
  bus.Add({.attributes = {0x1771, 0xFF00, 0x0100}});
  bus.Add({.attributes = {0x1770, 0xFF00, 0x9999}});  // the version does not matter
  EXPECT_EQ(link.IsSupported(), 1);
  EXPECT_TRUE(bus.controller(0).Received().empty());
  EXPECT_TRUE(bus.controller(1).Received().empty());
  EXPECT_EQ(bus.controller(2).Received(), std::vector<FeatureReport>{kIdentify});
}

TEST_F(HidLinkTest, IdentifyRetriesWithOneMillisecondPauses) {
  // 499 silent get-features: the 500th attempt answers; 500 silent ones fail discovery.
  for (const platform::DWORD silent : {499u, 500u}) {
    SCOPED_TRACE(silent);
    // Its own bus, service scope, clock and HidLink give each pass a fresh device list and fresh
    // records.
    casesim::SimulatedHid local_bus;
    platform::ScopedService<platform::HidService> scope(local_bus);
    platform::testing::FakeClock local_clock;
    local_bus.Add().StaySilent(silent);
    HidLink fresh;
    EXPECT_EQ(fresh.IsSupported(), silent < 500 ? 1 : 0);
    // Each silent get-feature costs one 1 ms pause: 499 silent ones cost 499 pauses before the
    // answer, and 500 cost 500 pauses and fail discovery.
    EXPECT_EQ(local_clock.sleeps(), std::vector<platform::DWORD>(silent, 1));
    std::size_t flushes = 0;
    std::size_t sets = 0;
    for (const HidEvent& e : local_bus.Events()) {
      flushes += e.kind == Kind::Flush;
      sets += e.kind == Kind::SetFeature;
    }
    EXPECT_EQ(flushes, silent);
    // Each silent attempt flushes and resends the set-feature, so 499 silent ones make 500 sets
    // and 500 silent ones stop at 500.
    EXPECT_EQ(sets, std::min<std::size_t>(silent + 1, 500));
  }
}

TEST_F(HidLinkTest, WriteGivesUpAfter500SilentGetFeaturesLeavingReplyUntouched) {
  bus.Add();
  Discover();
  // Silence set after discovery affects only the write below.
  bus.controller(0).StaySilent(500);
  const BYTE payload[6] = {0x02, 0, 20, 0, 0, 0};
  BYTE result = 0x5A;
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 0);
  EXPECT_EQ(result, 0x5A);
  EXPECT_EQ(Count(Kind::SetFeature), 1u);  // no retry of the set-feature
  EXPECT_EQ(Count(Kind::GetFeature), 500u);
  EXPECT_EQ(Count(Kind::Flush), 500u);
  // One pause follows the set-feature and one each silent get-feature, 501 in all.
  EXPECT_EQ(clock.sleeps(), std::vector<platform::DWORD>(501, 5));  // about 2.5 s

  // One get-feature fewer: the last attempt answers.
  clock.Set(0);
  // With 499 silent get-features the 500th attempt answers and result receives 0x01.
  bus.controller(0).StaySilent(499);
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 1);
  EXPECT_EQ(result, 0x01);
}

TEST_F(HidLinkTest, RefusedSetFeatureFailsTheWriteAtOnce) {
  bus.Add();
  Discover();
  bus.controller(0).RefuseSetFeatures(1);
  const BYTE payload[6] = {0x01, 0x01};
  BYTE result = 0x5A;
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 0);
  EXPECT_EQ(result, 0x5A);
  EXPECT_EQ(Count(Kind::SetFeature), 1u);
  // A refused set-feature ends the write at once: no get-feature, no pause.
  EXPECT_EQ(Count(Kind::GetFeature), 0u);
  EXPECT_TRUE(clock.sleeps().empty());
  // Even a failed exchange is closed before the call returns.
  EXPECT_EQ(bus.Events().back().kind, Kind::Close);
}

TEST_F(HidLinkTest, QueryRetriesWithoutPausesAndLeavesTheBufferOnFailure) {
  bus.Add();
  Discover();
  struct Case {
    platform::DWORD refused_sets;
    platform::DWORD silent_gets;
    bool answered;
  };
  // Attempts alternate: a refused set-feature costs an attempt without a get-feature.
  for (const Case c :
       {Case{500, 0, false}, Case{0, 500, false}, Case{250, 250, false}, Case{250, 249, true}}) {
    SCOPED_TRACE(::testing::Message() << c.refused_sets << "/" << c.silent_gets);
    bus.ClearEvents();
    bus.controller(0).RefuseSetFeatures(c.refused_sets);
    bus.controller(0).StaySilent(c.silent_gets);
    BYTE request[6] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    BYTE* buffer = request;
    link.CmdRead(&buffer, 6);
    EXPECT_EQ(request[1], c.answered ? 0x01 : 0x00);
    if (!c.answered) {
      const BYTE untouched[6] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
      EXPECT_TRUE(std::equal(request, request + 6, untouched));
    }
    // Every attempt sends a set-feature, refused or not, and every failed attempt flushes, so 250
    // refused plus 249 silent attempts leave the 500th to answer after 499 flushes.
    EXPECT_EQ(Count(Kind::SetFeature), 500u);
    EXPECT_EQ(Count(Kind::Flush), c.answered ? 499u : 500u);
  }
  // No query pauses in any case.
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(HidLinkTest, UnpluggedAfterTheFirstCallEveryCommandShowsOpenFail) {
  bus.Add();
  Discover();
  bus.controller(0).Unplug();
  const BYTE payload[6] = {0x01, 0x02};
  BYTE result = 0x33;
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 0);
  EXPECT_EQ(result, 0x33);
  BYTE request[6] = {0x01};
  BYTE* buffer = request;
  link.CmdRead(&buffer, 6);
  EXPECT_EQ(request[1], 0x00);
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 0);
  // One warning per failed command, whether write or query.
  EXPECT_EQ(boxes.shown(), (std::vector<ShownMessageBox>{kOpenFail, kOpenFail, kOpenFail}));
  // The list is kept: still supported, never enumerated again, even once plugged back.
  EXPECT_EQ(link.IsSupported(), 1);
  // Discover cleared its events, so zero means the device list was not rebuilt.
  EXPECT_EQ(Count(Kind::Enumerate), 0u);
  bus.controller(0).Plug();
  // Once plugged back, the kept list entry opens again.
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 1);
}

TEST_F(HidLinkTest, TheDeviceListIsBuiltOnceAndNeverRefreshed) {
  // The first call enumerates an empty bus, and that empty list is kept.
  EXPECT_EQ(link.IsSupported(), 0);
  bus.Add();  // plugged in after the first call: not used
  const BYTE payload[6] = {};
  BYTE result = 0;
  EXPECT_EQ(link.CmdWrite(payload, 6, &result), 0);
  EXPECT_EQ(link.IsSupported(), 0);
  EXPECT_EQ(Count(Kind::Enumerate), 1u);
  EXPECT_TRUE(bus.controller(0).Received().empty());
  EXPECT_TRUE(boxes.shown().empty());  // no controller is no message

  // IsSupported first, CmdWrite later: one enumeration.
  casesim::SimulatedHid other;
  // The scope installs the second bus as the HID service seen by the new HidLink below.
  platform::ScopedService<platform::HidService> scope(other);
  other.Add();
  HidLink fresh;
  EXPECT_EQ(fresh.IsSupported(), 1);
  EXPECT_EQ(fresh.CmdWrite(payload, 6, &result), 1);
  EXPECT_EQ(fresh.IsSupported(), 1);
  std::size_t enumerations = 0;
  for (const HidEvent& e : other.Events()) {
    enumerations += e.kind == Kind::Enumerate;
  }
  EXPECT_EQ(enumerations, 1u);
}

TEST_F(HidLinkTest, BadArgumentsAreRefusedWithoutTouchingAnything) {
  bus.Add();
  const BYTE payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Any length outside 0 to 6 is refused, the extremes of the int range included.
  for (const std::int32_t length : {-1, 7, 8, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(length);
    BYTE result = 0x44;
    EXPECT_EQ(link.CmdWrite(payload, length, &result), 0);
    EXPECT_EQ(result, 0x44);
    BYTE request[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE* buffer = request;
    link.CmdRead(&buffer, length);
    // The request buffer began equal to payload, so equality shows nothing was written.
    EXPECT_TRUE(std::equal(request, request + 8, payload));
  }
  BYTE result = 0x44;
  EXPECT_EQ(link.CmdWrite(nullptr, 6, &result), 0);
  EXPECT_EQ(link.CmdWrite(nullptr, 0, &result), 0);
  EXPECT_EQ(link.CmdWrite(payload, 6, nullptr), 0);
  // A null pointer-to-buffer and a pointer to a null buffer are both ignored.
  link.CmdRead(nullptr, 6);
  BYTE* null_buffer = nullptr;
  link.CmdRead(&null_buffer, 6);
  EXPECT_EQ(null_buffer, nullptr);
  // Refused calls are not a first call: nothing was enumerated or opened.
  EXPECT_TRUE(bus.Events().empty());
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(HidLinkReport, IdentificationTextEndsAtTheFirstZeroByte) {
  // Only the five text bytes after the header are compared: a trailing 'x' in the last byte is
  // ignored, while a zero in byte 6 shortens the text and fails.
  EXPECT_TRUE(IsCaseControllerIdentification({1, 0x10, 'U', 'F', '1', '.', '0', 'x'}));
  EXPECT_FALSE(IsCaseControllerIdentification({1, 0x10, 'U', 'F', '1', '.', 0, 0}));
  EXPECT_FALSE(IsCaseControllerIdentification({1, 0x10, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace hidlink::testing
