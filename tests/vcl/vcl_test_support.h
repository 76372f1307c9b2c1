#pragma once
// What the class library's tests share: a headless window system, recorded message boxes and
// an application of their own.
#include "platform/testing/headless_window_system.h"
#include "platform/testing/recording_message_box.h"
#include "vcl/application.h"

namespace vcl::testing {

struct VclFixture {
  platform::testing::HeadlessWindows windows{{1366, 768}};
  platform::testing::RecordingMessageBox boxes;
  TApplication application;
};

}  // namespace vcl::testing
