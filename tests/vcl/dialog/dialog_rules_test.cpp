// The dialog manager's rules, the headless host and the dialog base of the tools.
#include <gtest/gtest.h>

#include "platform/testing/scripted_dialog.h"
#include "platform/user32/dialog.h"
#include "platform/user32/dialog_units.h"
#include "vcl/dialog/dialog_app.h"
#include "vcl/dialog/modal_dialog.h"

namespace {

using platform::DialogControlKind;
using platform::DialogKey;
using platform::IDCANCEL;
using platform::IDOK;
using platform::testing::DialogStep;
using platform::testing::ScriptedDialogHost;

// Tests the headless dialog layer from the bottom up: dialog-unit arithmetic, then DialogRun's key
// and close rules with a recording DialogEvents. After that come RunHeadlessDialog's immediate
// answers, and vcl::ModalDialog and vcl::DialogApp running against a ScriptedDialogHost.
// TwoButtons builds the shared template with push button 7 and default button 42. RecordingEvents
// ends the run with each command unless told otherwise. The host's step decides how each modal run
// is answered, and the host records what each run looked like.
TEST(DialogUnits, BaseUnitsAndConversionRoundAsTheDialogManagerDoes) {
  // The classic 8-point dialog font: 6 x 13 base units.
  EXPECT_EQ(platform::BaseUnitsFromFont(312, 13), (platform::DialogBaseUnits{6, 13}));
  // The width is the 52-letter text width divided by 52, rounding halves up: 337/52 is 6.48,
  // giving 6, while 338/52 is 6.5, giving 7; the height passes straight through.
  EXPECT_EQ(platform::BaseUnitsFromFont(337, 15), (platform::DialogBaseUnits{6, 15}));
  EXPECT_EQ(platform::BaseUnitsFromFont(338, 15), (platform::DialogBaseUnits{7, 15}));
  EXPECT_EQ(platform::BaseUnitsFromFont(0, 0), (platform::DialogBaseUnits{0, 0}));
  const platform::DialogBaseUnits units{6, 13};
  // x and width scale by base width / 4, y and height by base height / 8: 120*6/4 = 180, 50*6/4 =
  // 75, and 14*13/8 = 22.75 rounds to 23.
  EXPECT_EQ(platform::DialogUnitsToPixels(units, 120, 33, 50, 14),
            (platform::PixelRect{180, 54, 75, 23}));  // 33 * 13 / 8 = 53.6 rounds up
  // Small values round half up too: 1*6/4 = 1.5 gives 2, and 3*13/8 = 4.875 gives 5.
  EXPECT_EQ(platform::DialogUnitsToPixels(units, 1, 1, 2, 3), (platform::PixelRect{2, 2, 3, 5}));
  // Points times 4/3, rounded: 8 points is 10.67, so 11 pixels.
  EXPECT_EQ(platform::PointsToPixels(10), 13);
  EXPECT_EQ(platform::PointsToPixels(9), 12);
  EXPECT_EQ(platform::PointsToPixels(8), 11);
}

// Control 7 is a plain button and 42 the default button, both placed in dialog units; later tests
// copy this template and compare against it.
platform::DialogTemplate TwoButtons() {
  platform::DialogTemplate dialog;
  dialog.caption = L"Question";
  dialog.cx = 100;
  dialog.cy = 40;
  dialog.controls = {{DialogControlKind::PushButton, 7, 10, 20, 30, 14, L"Other"},
                     {DialogControlKind::DefaultPushButton, 42, 50, 20, 30, 14, L"Yes"}};
  return dialog;
}

// Events that end the dialog with every command and can swallow keys or stay hidden.
class RecordingEvents final : public platform::DialogEvents {
 public:
  void OnInit(platform::DialogWindow& window) override {
    ++inits;
    if (quit_in_init) {
      window.PostQuit(*quit_in_init);
    }
  }
  // Returning true swallows the key, so the run does nothing further with it.
  bool OnKey(platform::DialogWindow&, DialogKey) override { return swallow_keys; }
  void OnCommand(platform::DialogWindow& window, int id) override {
    commands.push_back(id);
    if (end_on_command) {
      window.End(id);
    }
  }
  // Clearing show_window keeps the dialog hidden, which changes how RunHeadlessDialog answers it.
  void OnWindowPosChanging(platform::DialogWindow&, platform::WindowPosChange& change) override {
    if (stay_hidden) {
      change.show_window = false;
    }
  }
  int inits = 0;
  bool swallow_keys = false;
  // On by default, so each command ends the run and Outcome holds it.
  bool end_on_command = true;
  bool stay_hidden = false;
  std::optional<int> quit_in_init;
  std::vector<int> commands;
};

TEST(DialogRules, EnterEscapeAndTheCloseBoxBecomeCommands) {
  const platform::DialogTemplate dialog = TwoButtons();
  struct Case {
    std::function<void(platform::DialogRun&)> act;
    int command;
  };
  const Case cases[] = {
      {[](platform::DialogRun& run) { run.Key(DialogKey::Enter); }, 42},    // the default button
      {[](platform::DialogRun& run) { run.Key(DialogKey::Enter, 7); }, 7},  // the focused one
      {[](platform::DialogRun& run) { run.Key(DialogKey::Escape); }, IDCANCEL},
      {[](platform::DialogRun& run) { run.Close(); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    RecordingEvents events;
    platform::DialogRun run(dialog, events);
    c.act(run);
    // Each action yields exactly one command, and that command is also the result because
    // end_on_command is set.
    EXPECT_EQ(events.commands, std::vector<int>{c.command});
    EXPECT_EQ(run.Outcome().result, c.command);
  }
  // Without a default button, Enter falls back to IDOK even though no control has that id.
  platform::DialogTemplate no_default = dialog;
  no_default.controls.pop_back();
  RecordingEvents events;
  platform::DialogRun run(no_default, events);
  run.Key(DialogKey::Enter);
  EXPECT_EQ(events.commands, std::vector<int>{IDOK});
}

TEST(DialogRules, SwallowedKeysDoNothingAndTheFirstEndCounts) {
  RecordingEvents events;
  events.swallow_keys = true;
  const platform::DialogTemplate dialog = TwoButtons();
  platform::DialogRun run(dialog, events);
  // Both keys are swallowed: no command is sent and the run stays open.
  run.Key(DialogKey::Enter);
  run.Key(DialogKey::Escape);
  EXPECT_TRUE(events.commands.empty());
  EXPECT_FALSE(run.Ended());
  // Only the first End sets the result; PostQuit is kept alongside it as quit_code.
  run.End(3);
  run.End(4);
  run.PostQuit(18);
  EXPECT_EQ(run.Outcome().result, 3);
  EXPECT_EQ(run.Outcome().quit_code, 18);
}

TEST(HeadlessDialog, AShownDialogIsAnsweredAtOnce) {
  const platform::DialogTemplate dialog = TwoButtons();
  RecordingEvents cancel;
  // The flag picks the answer: false cancels, true presses the default button, so command 42
  // reaches OnCommand.
  EXPECT_EQ(platform::RunHeadlessDialog(dialog, cancel, false).result, IDCANCEL);
  RecordingEvents ok;
  EXPECT_EQ(platform::RunHeadlessDialog(dialog, ok, true).result, 42);
  EXPECT_EQ(ok.commands, std::vector<int>{42});
}

TEST(HeadlessDialog, AHiddenDialogOnlyRunsItsInitialisation) {
  const platform::DialogTemplate dialog = TwoButtons();
  RecordingEvents events;
  events.stay_hidden = true;
  events.quit_in_init = 18;
  // Hidden and quitting in OnInit: only the initialisation runs, with no command, result -1 and
  // the posted quit code.
  const platform::DialogOutcome outcome = platform::RunHeadlessDialog(dialog, events, true);
  EXPECT_EQ(events.inits, 1);
  EXPECT_TRUE(events.commands.empty());
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.quit_code, 18);
  // One that neither ends nor shows itself is not waited for.
  RecordingEvents stuck;
  stuck.stay_hidden = true;
  // A dialog that stays hidden without quitting or ending is answered with IDCANCEL at once.
  EXPECT_EQ(platform::RunHeadlessDialog(dialog, stuck, false).result, IDCANCEL);
}

class CountingDialog final : public vcl::ModalDialog {
 public:
  CountingDialog() : vcl::ModalDialog(TwoButtons()) {}
  bool quit = false;
  std::vector<int> others;

 protected:
  // Adds tool-window and no-activate, then removes no-activate, so the run records only the
  // tool-window bit.
  bool OnInitDialog() override {
    SetWindowText(L"Renamed");
    ModifyStyleEx(0, platform::kDialogExToolWindow | platform::kDialogExNoActivate);
    ModifyStyleEx(platform::kDialogExNoActivate, 0);
    if (quit) {
      PostQuitMessage(18);
    }
    return true;
  }
  // OK, the close box and Escape still end with IDOK or IDCANCEL, as the cases show, while Enter
  // gives 42*10 = 420 and Click(7) gives 70.
  void OnCommand(int id) override {
    others.push_back(id);
    EndDialog(id * 10);
  }
};

TEST(ModalDialog, HandlersEndTheDialogWithTheButtonsCode) {
  ScriptedDialogHost host;
  struct Case {
    DialogStep step;
    int result;
  };
  for (const Case& c :
       {Case{DialogStep::Click(IDOK), IDOK}, Case{DialogStep::CloseBox(), IDCANCEL},
        Case{DialogStep::Press(DialogKey::Escape), IDCANCEL},
        Case{DialogStep::Press(DialogKey::Enter), 420}, Case{DialogStep::Click(7), 70}}) {
    host.set_step(c.step);
    CountingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), c.result);
    // No quit was posted, so QuitCode stays empty.
    EXPECT_EQ(dialog.QuitCode(), std::nullopt);
  }
  const auto ran = host.ran();
  // The host keeps one record per DoModal; the first shows the caption, style and shown state that
  // OnInitDialog left, and the template unchanged.
  ASSERT_EQ(ran.size(), 5u);
  EXPECT_EQ(ran[0].caption, L"Renamed");
  EXPECT_EQ(ran[0].ex_style, platform::kDialogExToolWindow);
  EXPECT_TRUE(ran[0].shown);
  EXPECT_EQ(ran[0].dialog, TwoButtons());
}

class QuittingApp final : public vcl::DialogApp {
 public:
  bool run_dialog = true;

 protected:
  // PostQuitMessage in OnInitDialog ends DoModal with -1 and QuitCode 18; returning false then
  // ends the application's run.
  bool InitInstance() override {
    if (run_dialog) {
      CountingDialog dialog;
      dialog.quit = true;
      EXPECT_EQ(dialog.DoModal(), -1);
      EXPECT_EQ(dialog.QuitCode(), 18);
    }
    return false;
  }
};

TEST(DialogApp, EndsWithTheQuitCodeOfItsDialog) {
  ScriptedDialogHost host;
  QuittingApp app;
  // Constructing a DialogApp makes it the current one.
  EXPECT_EQ(vcl::DialogApp::Current(), &app);
  // Run returns the quit code the dialog posted, and 0 when none was posted.
  EXPECT_EQ(app.Run(), 18);
  app.run_dialog = false;
  EXPECT_EQ(app.Run(), 0);
}

}  // namespace
