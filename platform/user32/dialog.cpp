/*
 * Implements the dialog manager rules that every host shares. The outcome is recorded by whichever
 * of End or PostQuit comes first. Escape becomes IDCANCEL and Enter becomes a button command. A
 * windowless run drives the same steps with no user.
 */
#include "platform/user32/dialog.h"

namespace platform {

DialogRun::DialogRun(const DialogTemplate& dialog, DialogEvents& events)
    : template_(dialog), events_(events), caption_(dialog.caption) {}

void DialogRun::End(int result) {
  // Only the first End counts; a later End, or End after PostQuit, leaves the recorded outcome
  // unchanged.
  if (!outcome_) {
    outcome_ = DialogOutcome{result, std::nullopt};
  }
}

void DialogRun::PostQuit(int code) {
  // A quit before any End records result -1; a quit after End adds its code, and only the first
  // quit code is kept.
  if (!outcome_) {
    outcome_ = DialogOutcome{-1, code};
  } else if (!outcome_->quit_code) {
    outcome_->quit_code = code;
  }
}

void DialogRun::SetCaption(std::wstring_view caption) {
  caption_ = caption;
  CaptionChanged();
}

void DialogRun::ModifyExtendedStyle(DWORD remove, DWORD add) {
  ex_style_ = (ex_style_ & ~remove) | add;
  ExtendedStyleChanged();
}

bool DialogRun::RequestShow() {
  // The change starts with the show flag set; the handler clears it to keep the dialog hidden.
  WindowPosChange change{true};
  events_.OnWindowPosChanging(*this, change);
  return change.show_window;
}

int DialogRun::DefaultButton() const {
  for (const DialogControl& control : template_.controls) {
    if (control.kind == DialogControlKind::DefaultPushButton) {
      return control.id;
    }
  }
  return IDOK;
}

void DialogRun::Key(DialogKey key, int focused_button) {
  if (events_.OnKey(*this, key)) {
    return;
  }
  if (key == DialogKey::Escape) {
    Command(IDCANCEL);
  } else {
    // Enter goes to the focused button when one is given, else to the first DefaultPushButton in
    // template order, else to IDOK.
    Command(focused_button >= 0 ? focused_button : DefaultButton());
  }
}

DialogOutcome RunHeadlessDialog(const DialogTemplate& dialog, DialogEvents& events,
                                bool answer_ok) {
  DialogRun run(dialog, events);
  run.Init();
  // Ended is checked again after RequestShow because the handler may end the dialog from
  // OnWindowPosChanging.
  if (!run.Ended() && run.RequestShow() && !run.Ended()) {
    if (answer_ok) {
      run.Key(DialogKey::Enter);
    }
    if (!run.Ended()) {
      run.Close();
    }
  }
  // A dialog that refuses every answer cannot wait for a user who is not there.
  return run.Ended() ? run.Outcome() : DialogOutcome{IDCANCEL, std::nullopt};
}

}  // namespace platform
