#pragma once
// A fresh HidLink over the in-process simulated case controller, with a fake clock (sleeps are
// recorded, never waited) and recorded message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hidlink/hid_link.h"
#include "platform/core/service.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_message_box.h"
#include "suite/casesim/simulated_hid.h"

namespace hidlink::testing {

using casesim::HidEvent;
using Kind = casesim::HidEvent::Kind;
using platform::BYTE;
using platform::FeatureReport;

class HidLinkTest : public ::testing::Test {
 protected:
  casesim::SimulatedHid bus;
  platform::ScopedService<platform::HidService> hid_scope{bus};
  platform::testing::FakeClock clock;
  platform::testing::RecordingMessageBox boxes;
  HidLink link;

  // The events of one kind, in order.
  std::vector<HidEvent> EventsOf(Kind kind) const {
    std::vector<HidEvent> events = bus.Events();
    std::erase_if(events, [kind](const HidEvent& e) { return e.kind != kind; });
    return events;
  }
  std::vector<FeatureReport> SentReports() const {
    std::vector<FeatureReport> reports;
    for (const HidEvent& e : EventsOf(Kind::SetFeature)) {
      reports.push_back(e.report);
    }
    return reports;
  }
  std::size_t Count(Kind kind) const { return EventsOf(kind).size(); }

  // Runs discovery and forgets what it did, so a test sees only its command.
  void Discover() {
    ASSERT_EQ(link.IsSupported(), 1);
    bus.ClearEvents();
  }
};

}  // namespace hidlink::testing
