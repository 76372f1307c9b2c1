/*
 * Exercises CaseController, the simulated case device, through paired set-feature and get-feature
 * exchanges. It covers identification, status queries, writes of case state and of lights and fan,
 * one-shot switch and failure flags, refused and unanswered reports, unplugging, and the text
 * helpers that describe reports, logs and state. Every report is eight bytes and starts with
 * report ID 1. The Exchange helper sets a report, then reads a reply that carries the request's
 * second byte, so each reply answers the report just set. Received() counts set-features, refused
 * ones included, but none arrive while unplugged.
 */
#include "suite/casesim/case_controller.h"

#include <gtest/gtest.h>

#include "suite/casesim/describe.h"

namespace casesim {
namespace {

// Its reply carries the case state, with the switch bit, in byte 4 and failure bits in byte 5, as
// the tests below read them.
constexpr FeatureReport kStatusRequest{0x01, 0x01, 0x01, 0, 0, 0, 0, 0};

// b0 picks the write command (0x01 case state, 0x02 lights and fan, as DescribeReport names them)
// and b1 to b5 are its arguments; unused arguments stay zero.
FeatureReport Write(BYTE b0, BYTE b1, BYTE b2 = 0, BYTE b3 = 0, BYTE b4 = 0, BYTE b5 = 0) {
  return {0x01, 0x02, b0, b1, b2, b3, b4, b5};
}

// One set-feature and one get-feature, as HidLink's exchanges do.
FeatureReport Exchange(CaseController& controller, const FeatureReport& report) {
  EXPECT_TRUE(controller.SetFeature(report));
  FeatureReport reply{0x01, report[1]};
  EXPECT_TRUE(controller.GetFeature(reply));
  return reply;
}

FeatureReport Status(CaseController& controller) {
  return Exchange(controller, kStatusRequest);
}

TEST(CaseController, AnswersIdentifyWriteAndQuery) {
  CaseController controller;
  EXPECT_EQ(Exchange(controller, {0x01, 0x10}),
            (FeatureReport{1, 0x10, 'U', 'F', '1', '.', '0', 0}));
  EXPECT_EQ(Status(controller), (FeatureReport{1, 0x01, 0x01, 0x01, kCaseClosed, 0, 0, 0}));
  // A write's reply ends in 1 when taken. Bytes 0, 70, 0, 50, 50 after command 0x02 set LED
  // control 0, blue 70, red 0, fan DC 50 and PWM 50, which State() shows below.
  EXPECT_EQ(Exchange(controller, Write(0x02, 0, 70, 0, 50, 50)),
            (FeatureReport{1, 0x02, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Exchange(controller, Write(0x01, kCaseOpen))[7], 1);
  EXPECT_EQ(Exchange(controller, Write(0x01, 3))[7], 0);  // no such state: not taken
  EXPECT_EQ(Exchange(controller, Write(0x07, 1))[7], 0);  // no such command
  const ControllerState state = controller.State();
  EXPECT_EQ(state.case_state, kCaseOpen);
  EXPECT_EQ(state.blue, 70);
  EXPECT_EQ(state.red, 0);
  EXPECT_EQ(state.fan_dc, 50);
  EXPECT_EQ(state.fan_pwm, 50);
  // Six set-features arrived: identify, status and four writes, the two rejected writes included.
  EXPECT_EQ(controller.Received().size(), 6u);
}

TEST(CaseController, SwitchAndFailuresAreReportedOnce) {
  CaseController controller;
  controller.PressSwitch();
  // The press shows up in the first status only; the next one reports the plain closed state.
  EXPECT_EQ(Status(controller)[4], kCaseClosed | kSwitchPressedBit);
  EXPECT_EQ(Status(controller)[4], kCaseClosed);

  // A failed opening leaves the case closed and reports an open failure once.
  controller.FailNextOpening();
  Exchange(controller, Write(0x01, kCaseOpen));
  FeatureReport status = Status(controller);
  EXPECT_EQ(status[4], kCaseClosed);
  EXPECT_EQ(status[5], kOpenFailureBit);
  EXPECT_EQ(Status(controller)[5], 0);
  // The armed failure was used by the previous opening, so this one succeeds.
  Exchange(controller, Write(0x01, kCaseOpen));
  EXPECT_EQ(controller.State().case_state, kCaseOpen);

  // An armed closing failure waits for a real movement: a repeated "open" does not take it.
  controller.FailNextClosing();
  Exchange(controller, Write(0x01, kCaseOpen));
  // Opening an already open case is no movement, so the flag stays armed; the closing that follows
  // fails and the case stays open.
  EXPECT_TRUE(controller.State().fail_next_closing);
  Exchange(controller, Write(0x01, kCaseClosed));
  status = Status(controller);
  EXPECT_EQ(status[4], kCaseOpen);
  EXPECT_EQ(status[5], kCloseFailureBit);
}

TEST(CaseController, RefusesSilencesAndUnplugs) {
  CaseController controller;
  // The next two set-features are refused, the third goes through.
  controller.RefuseSetFeatures(2);
  EXPECT_FALSE(controller.SetFeature(kStatusRequest));
  EXPECT_FALSE(controller.SetFeature(kStatusRequest));
  EXPECT_TRUE(controller.SetFeature(kStatusRequest));
  controller.StaySilent(1);
  FeatureReport reply{0x01, 0x01};
  EXPECT_FALSE(controller.GetFeature(reply));
  EXPECT_TRUE(controller.GetFeature(reply));
  FeatureReport other_id{0x02};
  EXPECT_FALSE(controller.GetFeature(other_id));
  EXPECT_FALSE(controller.SetFeature({0x02, 0x10}));
  // Three status set-features plus the wrong-ID one; get-features are not counted.
  EXPECT_EQ(controller.Received().size(), 4u);  // refused reports are received too

  controller.SetIdentification({'U', 'F', '1', '.', 0});
  // Only five identification bytes were set, so the reply's last one is zero.
  EXPECT_EQ(Exchange(controller, {0x01, 0x10}), (FeatureReport{1, 0x10, 'U', 'F', '1', '.', 0, 0}));

  controller.Unplug();
  EXPECT_FALSE(controller.SetFeature(kStatusRequest));
  EXPECT_FALSE(controller.GetFeature(reply));
  // Flush fails while unplugged and works again once plugged.
  EXPECT_FALSE(controller.Flush());
  EXPECT_EQ(controller.Received().size(), 5u);  // nothing arrives while unplugged
  controller.Plug();
  EXPECT_TRUE(controller.Flush());
}

TEST(CaseController, DescribesReportsAndState) {
  EXPECT_EQ(DescribeReport(Write(0x01, kCaseOpen)), "write: case state open");
  EXPECT_EQ(DescribeReport(Write(0x02, 0, 20, 0, 42, 42)),
            "write: lights and fan: LED control 0, blue 20, red 0, fan DC 42, PWM 42");
  EXPECT_EQ(DescribeReport({0x01, 0x10}), "identify");
  EXPECT_EQ(HexBytes(kStatusRequest), "01 01 01 00 00 00 00 00");
  // The second argument bounds the output from the oldest end: the two lines run 39 and 50
  // characters, so 1000 keeps both and 60 only the newer one.
  const std::string log = DescribeLog({kStatusRequest, Write(0x01, 2)}, 1000);
  EXPECT_EQ(log,
            "01 01 01 00 00 00 00 00  query: status\n01 02 01 02 00 00 00 00  write: case state "
            "closed\n");
  EXPECT_EQ(DescribeLog({kStatusRequest, Write(0x01, 2)}, 60),
            "01 02 01 02 00 00 00 00  write: case state closed\n");
  const std::string state = DescribeState(ControllerState{}, kCaseControllerIdentification);
  EXPECT_NE(state.find("case: closed\n"), std::string::npos);
  EXPECT_NE(state.find("fan: DC 0, PWM 0\n"), std::string::npos);
}

}  // namespace
}  // namespace casesim
