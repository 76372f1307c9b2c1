#pragma once
// The application object of a dialog-based tool. The program's entry point makes one and calls
// Run: InitInstance does the tool's work (typically one modal dialog) and returns false, as
// such a tool has no main window to run a message loop for; the program then ends with
// ExitInstance's code: the code of the last quit message a dialog received, or 0.
#include <optional>

namespace vcl {

class DialogApp {
 public:
  DialogApp();
  virtual ~DialogApp();
  DialogApp(const DialogApp&) = delete;
  DialogApp& operator=(const DialogApp&) = delete;

  int Run();
  static DialogApp* Current();
  // Called by a modal dialog that a quit message ended.
  static void NoteQuitMessage(int code);

 protected:
  virtual bool InitInstance() = 0;
  virtual int ExitInstance() { return quit_code_.value_or(0); }
  std::optional<int> quit_code() const { return quit_code_; }

 private:
  std::optional<int> quit_code_;
  DialogApp* previous_;
};

}  // namespace vcl
