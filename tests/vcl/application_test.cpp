// The application object: the hidden main form, the message loop, the standard error box, the
// exit code and the lifetime of the program's application; ShowMessage and the screen.
#include "vcl/application.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/user32/window_system.h"
#include "tests/vcl/vcl_test_support.h"
#include "vcl/dialogs.h"
#include "vcl/screen.h"

namespace vcl {
namespace {

using namespace platform;

// A form whose messages throw: WM_USER + n throws the n-th kind of exception.
class TThrowingForm : public TForm {
 public:
  // Runs TApplication inside a VclFixture, or with only headless windows and a recording message
  // box, and checks what the message-box recorder and the windows show. TThrowingForm turns
  // WM_USER through WM_USER + 3 into four kinds of exception so the loop's error handling can be
  // observed. The tests cover the hidden main form, the error box and OnException, RunProgram's
  // cleanup and return code, ShowMessage and the screen size. In each loop test Terminate is
  // called before Run, so Run handles what is already queued and then returns.
  explicit TThrowingForm(TComponent* owner) : TForm(owner) {}

 protected:
  // Each listed message only throws; any other message goes to TForm, so the form still works
  // normally.
  void Dispatch(TMessage& message) override {
    switch (message.Msg) {
      case WM_USER:
        throw ERegistryException(L"Invalid data type for '1'");
      case WM_USER + 1:
        throw Exception(L"Open Fail");
      case WM_USER + 2:
        throw std::runtime_error("not from the class library");
      case WM_USER + 3:
        throw 7;
      default:
        TForm::Dispatch(message);
    }
  }
};

TEST(Application, MainFormStaysHiddenWhenShowingIsOff) {
  vcl::testing::VclFixture vcl;
  vcl.application.MainFormOnTaskBar = true;
  vcl.application.ShowMainForm = false;
  TForm& form = vcl.application.CreateForm<TForm>();
  int shows = 0;
  form.OnShow = [&](TObject*) { ++shows; };
  form.Handle();
  vcl.application.Terminate();  // before the loop: it ends as soon as it starts
  // Terminate only records the request; Terminated stays false until Run has taken it up.
  EXPECT_FALSE(vcl.application.Terminated());
  vcl.application.Run();
  EXPECT_TRUE(vcl.application.Terminated());
  EXPECT_EQ(shows, 0);
  EXPECT_FALSE(IsWindowVisible(form.Handle()));

  // A second application with the default ShowMainForm shows its main form when Run starts, so
  // OnShow fires once.
  TApplication showing;
  TForm& shown = showing.CreateForm<TForm>();
  shown.OnShow = [&](TObject*) { ++shows; };
  showing.Terminate();
  showing.Run();
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(IsWindowVisible(shown.Handle()));
}

TEST(Application, EscapingExceptionsEndInTheErrorBoxAndTheLoopGoesOn) {
  vcl::testing::VclFixture vcl;
  vcl.application.Title = L"Skyramp";
  vcl.application.ShowMainForm = false;
  TThrowingForm& form = vcl.application.CreateForm<TThrowingForm>();
  // Posted rather than sent, so all four wait in the queue and each throw escapes into Run's loop
  // in turn.
  for (UINT kind = 0; kind < 4; ++kind) {
    PostMessageW(form.Handle(), WM_USER + kind, 0, 0);
  }
  vcl.application.Terminate();
  vcl.application.Run();
  constexpr UINT kBox = MB_OK | MB_ICONERROR;
  // The caption is the application Title and the owner is null; a library message without a final
  // stop gains one, so "Open Fail" becomes "Open Fail.".
  const std::vector<platform::testing::ShownMessageBox> expected = {
      {HWND{}, L"Invalid data type for '1'", L"Skyramp", kBox},  // ends in a quote: as it is
      {HWND{}, L"Open Fail.", L"Skyramp", kBox},
      {HWND{}, L"", L"Skyramp", kBox},  // not a class library exception: an empty message
      {HWND{}, L"", L"Skyramp", kBox},
  };
  EXPECT_EQ(vcl.boxes.shown(), expected);

  // OnException replaces the box.
  vcl.boxes.clear();
  std::wstring reported;
  vcl.application.OnException = [&](TObject* sender, const Exception& error) {
    EXPECT_EQ(sender, &form);
    reported = error.Message();
  };
  // Sent rather than posted, so the throw reaches OnException before SendMessageW returns; the
  // handler gets the message without the added stop.
  SendMessageW(form.Handle(), WM_USER + 1, 0, 0);
  EXPECT_EQ(reported, L"Open Fail");
  EXPECT_TRUE(vcl.boxes.shown().empty());
}

TEST(Application, RunProgramReportsAnEscapingExceptionFreesTheFormsAndReturnsZero) {
  vcl::testing::VclFixture vcl;
  vcl.application.Title = L"Skyramp";
  struct Case {
    std::function<void()> body_end;
    bool box;
    std::wstring text;
  };
  const Case cases[] = {
      {[] {}, false, L""},
      {[] { throw Exception(L"Can not load vmacpi.dll"); }, true, L"Can not load vmacpi.dll."},
      {[] { throw std::bad_alloc(); }, true, L""},
  };
  for (const Case& c : cases) {
    vcl.boxes.clear();
    bool destroyed = false;
    // RunProgram catches what the body throws, reports it in the error box, frees every form the
    // application owns and still returns 0.
    const int code = RunProgram([&] {
      TForm& form = Application().CreateForm<TForm>();
      form.OnDestroy = [&](TObject*) { destroyed = true; };
      c.body_end();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(destroyed);
    // No components and no main form remain, so the fixture's application is clean for the next
    // case.
    EXPECT_EQ(vcl.application.ComponentCount(), 0);
    EXPECT_EQ(vcl.application.MainForm(), nullptr);
    const auto shown = vcl.boxes.shown();
    ASSERT_EQ(shown.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(shown[0].text, c.text);
      EXPECT_EQ(shown[0].caption, L"Skyramp");
    }
  }
}

TEST(Application, RunProgramMakesAndEndsTheProgramsApplicationAndReturnsTheQuitCode) {
  // There is no VclFixture here, so no application is current and RunProgram has to make one.
  platform::testing::HeadlessWindows windows{{1366, 768}};
  platform::testing::RecordingMessageBox boxes;
  struct Case {
    int quit_code;
  };
  for (const Case c : {Case{0}, Case{kDisplayLostExitCode}}) {
    bool destroyed = false;
    const int code = RunProgram([&] {
      // No application was current: this one is the program's, and ends with the run.
      TApplication& application = Application();
      application.ShowMainForm = false;
      TForm& form = application.CreateForm<TForm>();
      form.OnDestroy = [&](TObject*) { destroyed = true; };
      // The quit code posted before Run ends the loop and becomes both ExitCode and RunProgram's
      // result; this holds for kDisplayLostExitCode too.
      PostQuitMessage(c.quit_code);
      application.Run();
      EXPECT_EQ(application.ExitCode(), c.quit_code);
    });
    EXPECT_EQ(code, c.quit_code);
    EXPECT_TRUE(destroyed);
  }
  // A normal quit shows no box.
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(Application, ShowMessageAndTheScreen) {
  vcl::testing::VclFixture vcl;
  vcl.application.Title = L"Skyramp";
  ShowMessage(L"This Model does not Support Skyramp!");
  EXPECT_EQ(vcl.boxes.shown(),
            (std::vector<platform::testing::ShownMessageBox>{
                {HWND{}, L"This Model does not Support Skyramp!", L"Skyramp", MB_OK}}));
  // Screen() reports the size of the headless display, 1366 by 768.
  EXPECT_EQ(Screen().Width(), 1366);
  EXPECT_EQ(Screen().Height(), 768);
}

}  // namespace
}  // namespace vcl
