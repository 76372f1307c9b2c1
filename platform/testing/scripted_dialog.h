#pragma once
// A dialog host without a window for tests. It runs each dialog through the dialog manager's
// rules (DialogRun), records its template and what the dialog did, and then plays the step
// that the test chose: a key, a button, or the close box. A dialog that is still open after
// the step ends with -1, so that a test never hangs.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/service.h"
#include "platform/user32/dialog.h"

namespace platform::testing {

struct DialogStep {
  enum class Kind { Nothing, Key, Button, Close } kind = Kind::Nothing;
  DialogKey key = DialogKey::Enter;
  int button = -1;

  static DialogStep Press(DialogKey key) { return {Kind::Key, key, -1}; }
  static DialogStep Click(int id) { return {Kind::Button, DialogKey::Enter, id}; }
  static DialogStep CloseBox() { return {Kind::Close, DialogKey::Enter, -1}; }
};

struct RanDialog {
  DialogTemplate dialog;
  HWND owner = kNoWindow;
  std::wstring caption;  // after initialisation
  DWORD ex_style = 0;
  bool shown = false;     // the dialog let itself be shown
  bool answered = false;  // the step reached a shown, open dialog
  DialogOutcome outcome;
};

class ScriptedDialogHost final : public DialogHost {
 public:
  explicit ScriptedDialogHost(DialogStep step = {}) : step_(step), scope_(*this) {}

  void set_step(DialogStep step) {
    std::lock_guard lock(mutex_);
    step_ = step;
  }

  DialogOutcome RunModal(const DialogTemplate& dialog, HWND owner, DialogEvents& events) override {
    DialogStep step;
    {
      std::lock_guard lock(mutex_);
      step = step_;
    }
    DialogRun run(dialog, events);
    RanDialog record{dialog, owner, {}, 0, false, false, {}};
    run.Init();
    if (!run.Ended()) {
      record.shown = run.RequestShow();
    }
    // Keys reach a hidden dialog too, as they reach its window on Windows.
    if (!run.Ended() && step.kind != DialogStep::Kind::Nothing) {
      record.answered = record.shown;
      switch (step.kind) {
        case DialogStep::Kind::Key:
          run.Key(step.key);
          break;
        case DialogStep::Kind::Button:
          run.Command(step.button);
          break;
        case DialogStep::Kind::Close:
          run.Close();
          break;
        case DialogStep::Kind::Nothing:
          break;
      }
    }
    record.outcome = run.Ended() ? run.Outcome() : DialogOutcome{-1, std::nullopt};
    record.caption = run.Caption();
    record.ex_style = run.ExtendedStyle();
    std::lock_guard lock(mutex_);
    ran_.push_back(record);
    return record.outcome;
  }

  std::vector<RanDialog> ran() const {
    std::lock_guard lock(mutex_);
    return ran_;
  }

 private:
  mutable std::mutex mutex_;
  DialogStep step_;
  std::vector<RanDialog> ran_;
  ScopedService<DialogHost> scope_;
};

}  // namespace platform::testing
