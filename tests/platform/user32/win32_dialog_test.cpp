// The system's dialog on Windows (under Wine, on the test run's X server): the dialog manager
// calls the dialog procedure again while the dialog's handler is still initialising it, and
// the dialog keeps working and ends as told.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/environment.h"
#include "platform/user32/dialog.h"
#include "platform/user32/window.h"

namespace {

using platform::DialogControlKind;

class Events final : public platform::DialogEvents {
 public:
  void OnInit(platform::DialogWindow& window) override {
    // Both change the window at once, and both come back through the dialog procedure.
    window.SetCaption(L"Changed");
    window.ModifyExtendedStyle(0, platform::kDialogExToolWindow);
    shown_caption = platform::GetWindowTextW(window.Handle());
    window.End(platform::IDOK);
  }
  bool OnKey(platform::DialogWindow&, platform::DialogKey) override { return false; }
  void OnCommand(platform::DialogWindow& window, int id) override { window.End(id); }
  void OnWindowPosChanging(platform::DialogWindow&, platform::WindowPosChange&) override {}
  std::wstring shown_caption;
};

TEST(Win32Dialog, AChangeOfCaptionAndStyleDuringInitialisationKeepsTheDialogWorking) {
  platform::testing::SetEnvironment("SKYRAMP_DIALOG", nullptr);
  platform::DialogTemplate dialog;
  dialog.caption = L"Warning";
  dialog.cx = 231;
  dialog.cy = 54;
  dialog.font = {L"Arial", 10, 400, false};
  dialog.centered = true;
  dialog.system_menu = true;
  dialog.controls = {
      {DialogControlKind::StaticText, 1001, 15, 15, 201, 8, L"Text"},
      {DialogControlKind::DefaultPushButton, platform::IDOK, 120, 33, 50, 14, L"OK"}};
  Events events;
  const platform::DialogOutcome outcome =
      platform::CurrentDialogHost().RunModal(dialog, platform::kNoWindow, events);
  EXPECT_EQ(outcome.result, platform::IDOK);
  EXPECT_FALSE(outcome.quit_code);
  EXPECT_EQ(events.shown_caption, L"Changed");
}

}  // namespace
