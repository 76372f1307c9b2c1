#pragma once
// The application object: its forms, the main form, the message loop and the standard error
// box for exceptions that reach it.
//
// One application is current at a time: Application() answers it. A test may construct a
// TApplication of its own, which is current while it lives. The program's entry point runs its
// body inside RunProgram, which makes the program's application when none is current, reports
// an escaping exception with the error box, frees the application's forms (their OnDestroy
// runs) and returns the exit code of the quit request that ended the message loop: 0, or
// platform::kDisplayLostExitCode when the window system's display went away.
//
// Lifetimes: the program's application, its forms and what they own end inside RunProgram,
// before the entry point returns, so they end before any process-wide object of the program
// or of a library (the service client, the keyboard hook, HidLink) that they use; no static
// destructor ever runs a form's OnDestroy. Outside RunProgram, Application() makes an
// application on first use that is never destroyed.
#include <functional>
#include <string>
#include <utility>

#include "vcl/component.h"
#include "vcl/exceptions.h"
#include "vcl/form.h"

namespace vcl {

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize() {}

  // The main form gets a task bar button of its own (WS_EX_APPWINDOW in its CreateParams).
  bool MainFormOnTaskBar = false;
  // Run shows the main form first.
  bool ShowMainForm = true;
  // The caption of message and error boxes: the program file's name without its extension.
  std::wstring Title;
  // Replaces the error box when set.
  std::function<void(TObject* sender, const Exception& error)> OnException;

  // Creates a form that the application owns; the first one becomes the main form (already
  // while its constructor runs, so that its CreateParams knows). Further arguments go to the
  // form's constructor after the owner.
  template <class T, class... Args>
  T& CreateForm(Args&&... args) {
    FormCreation creation(*this);
    T& form = CreateOwned<T>(*this, std::forward<Args>(args)...);
    if (!main_form_) {
      main_form_ = &form;
    }
    return form;
  }
  TForm* MainForm() const { return main_form_; }

  // The message loop, until the application terminates.
  void Run();
  // Ends the message loop (it posts the quit request).
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The exit code of the quit request that ended the message loop (0 before that).
  int ExitCode() const { return exit_code_; }
  // Handles the messages waiting now, without waiting for more.
  void ProcessMessages();
  // Waits for one message and handles it.
  void HandleMessage();

  // Reports the exception being handled (call it inside a catch block): an exception that is
  // not one of the class library's is reported as one with an empty message.
  void HandleException(TObject* sender);
  // The error box: the message as text, the Title as caption, an OK button and the error
  // icon. A message whose last character comes after '.' in the character table (a letter, a
  // digit) gets a full stop; one that ends in '.', '!', a quote or a bracket is shown as it is.
  void ShowException(const Exception& error);

 private:
  friend class TForm;

  class FormCreation {
   public:
    explicit FormCreation(TApplication& application)
        : application_(application), was_(std::exchange(application.creating_form_, true)) {}
    ~FormCreation() { application_.creating_form_ = was_; }
    FormCreation(const FormCreation&) = delete;
    FormCreation& operator=(const FormCreation&) = delete;

   private:
    TApplication& application_;
    bool was_;
  };

  void Dispatch(const platform::MSG& msg);

  TApplication* previous_;
  TForm* main_form_ = nullptr;
  bool creating_form_ = false;
  bool terminated_ = false;
  int exit_code_ = 0;
};

TApplication& Application();

// Runs the program's body: an escaping exception ends in the error box; then the
// application's forms are freed. Returns the application's ExitCode.
int RunProgram(const std::function<void()>& body);

}  // namespace vcl
