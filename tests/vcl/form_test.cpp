// TForm: creation parameters applied when the window is made, the inherited message handling,
// showing, closing, position and destruction.
#include "vcl/form.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/vcl/vcl_test_support.h"

namespace vcl {
namespace {

using namespace platform;

// A borderless, always-on-top tool window without a task bar button, made the way the
// program's main form is made.
class TToolForm : public TForm {
 public:
  // The bounds are set before any handle exists and reach the window when Handle() first creates
  // it. SetBounds takes left, top, width and height, so (5, 6, 434, 300) gives the window rect {5,
  // 6, 439, 306}.
  explicit TToolForm(TComponent* owner) : TForm(owner) {
    BorderStyle = TBorderStyle::bsNone;
    SetCaption(L"Skyramp");
    SetBounds(5, 6, 434, 300);
  }
  std::wstring ClassName() const override { return L"TToolForm"; }
  // Counts how often the window was made; the test expects 1 even after Handle() is called twice.
  int create_params_calls = 0;
  // Every message id that passes through Dispatch, in order; the first entry shows that WM_CREATE
  // already goes through this override.
  std::vector<UINT> dispatched;

 protected:
  // The inherited styles come first, then popup and clipping are added. The extended style gains
  // topmost and tool-window and loses WS_EX_APPWINDOW, so the bit that a main form on the task bar
  // would get is removed again.
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    ++create_params_calls;
    params.Style |= WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    params.ExStyle = (params.ExStyle | WS_EX_TOPMOST | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW;
  }
  // WM_USER + 1 is answered with 5 without reaching TForm. Every other message goes to the
  // inherited handling, which returns 0 for WM_USER + 2.
  void Dispatch(TMessage& message) override {
    dispatched.push_back(message.Msg);
    if (message.Msg == WM_USER + 1) {
      message.Result = 5;
      return;
    }
    TForm::Dispatch(message);
  }
};

DWORD ExStyle(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
}

TEST(Form, CreateParamsTakeEffectWhenTheHandleIsFirstUsed) {
  testing::VclFixture vcl;
  vcl.application.MainFormOnTaskBar = true;
  // The first form created becomes the main form, but its window is not made yet and CreateParams
  // has not run.
  TToolForm& form = vcl.application.CreateForm<TToolForm>();
  EXPECT_EQ(vcl.application.MainForm(), &form);
  EXPECT_FALSE(form.HandleAllocated());
  EXPECT_EQ(form.create_params_calls, 0);

  // The first Handle() call makes the window; the second returns the same handle without calling
  // CreateParams again.
  const HWND window = form.Handle();
  EXPECT_EQ(form.Handle(), window);
  EXPECT_EQ(form.create_params_calls, 1);
  EXPECT_EQ(GetClassNameW(window), L"TToolForm");
  EXPECT_EQ(GetWindowTextW(window), L"Skyramp");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)),
            WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  EXPECT_EQ(ExStyle(window), WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect, (RECT{5, 6, 439, 306}));
  EXPECT_FALSE(IsWindowVisible(window));

  // A plain main form on the task bar gets WS_EX_APPWINDOW; a second form does not.
  TApplication other;
  other.MainFormOnTaskBar = true;
  TForm& main = other.CreateForm<TForm>();
  TForm& second = other.CreateForm<TForm>();
  EXPECT_NE(ExStyle(main.Handle()) & WS_EX_APPWINDOW, 0u);
  EXPECT_EQ(ExStyle(second.Handle()) & WS_EX_APPWINDOW, 0u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(main.Handle(), GWL_STYLE)), WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(GetClassNameW(main.Handle()), L"TForm");
}

TEST(Form, DispatchHandsUnhandledMessagesToTheInheritedHandling) {
  testing::VclFixture vcl;
  TToolForm& form = vcl.application.CreateForm<TToolForm>();
  int paints = 0;
  form.OnPaint = [&](TObject* sender) {
    EXPECT_EQ(sender, &form);
    ++paints;
  };
  const HWND window = form.Handle();
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), 5);
  EXPECT_EQ(SendMessageW(window, WM_USER + 2, 0, 0), 0);
  EXPECT_EQ(form.dispatched.front(), static_cast<UINT>(WM_CREATE));

  // WM_PAINT runs OnPaint and validates the window.
  form.Show();
  vcl.application.ProcessMessages();
  EXPECT_EQ(paints, 1);
  vcl.application.ProcessMessages();
  EXPECT_EQ(paints, 1);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(paints, 2);
}

TEST(Form, ShowingFiresOnShowBeforeTheWindowAppears) {
  testing::VclFixture vcl;
  TForm& form = vcl.application.CreateForm<TForm>();
  bool visible_during_show = true;
  int shows = 0;
  form.OnShow = [&](TObject*) {
    ++shows;
    visible_during_show = IsWindowVisible(form.Handle());
  };
  // OnShow runs before the window is visible. A second Show on a visible form fires no second
  // OnShow.
  form.Show();
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(visible_during_show);
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(IsWindowVisible(form.Handle()));
  form.Show();
  EXPECT_EQ(shows, 1);
  form.Hide();
  EXPECT_FALSE(IsWindowVisible(form.Handle()));

  // Moving a form with a window moves the window.
  form.SetLeft(100);
  form.SetTop(50);
  // In the headless window system the client size equals the window size, so a 268 by 268 client
  // area at (100, 50) gives {100, 50, 368, 318}.
  form.SetClientWidth(268);
  form.SetClientHeight(268);
  RECT rect;
  GetWindowRect(form.Handle(), &rect);
  EXPECT_EQ(rect, (RECT{100, 50, 368, 318}));
  EXPECT_EQ(form.Width(), 268);
}

TEST(Form, ClosingHidesAFormAndEndsTheApplicationForTheMainForm) {
  testing::VclFixture vcl;
  TForm& main = vcl.application.CreateForm<TForm>();
  TForm& other = vcl.application.CreateForm<TForm>();
  other.Show();
  // Closing a form that is not the main form hides it by default.
  other.Close();
  EXPECT_FALSE(other.Visible());

  TCloseAction offered = TCloseAction::caFree;
  // A form that is not the main form is offered caHide, and changing it to caNone keeps the form
  // visible.
  other.OnClose = [&](TObject*, TCloseAction& action) {
    offered = action;
    action = TCloseAction::caNone;
  };
  other.Show();
  other.Close();
  EXPECT_EQ(offered, TCloseAction::caHide);
  EXPECT_TRUE(other.Visible());

  // caFree frees the form once the closing message has been handled.
  other.OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  bool destroyed = false;
  other.OnDestroy = [&](TObject*) { destroyed = true; };
  const int before = vcl.application.ComponentCount();
  // Freeing happens while the posted WM_CLOSE is handled in ProcessMessages. Afterwards the form
  // is gone from the application's components.
  PostMessageW(other.Handle(), WM_CLOSE, 0, 0);
  vcl.application.ProcessMessages();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(vcl.application.ComponentCount(), before - 1);

  // WM_CLOSE to the main form ends the message loop.
  vcl.application.ShowMainForm = false;
  PostMessageW(main.Handle(), WM_CLOSE, 0, 0);
  vcl.application.Run();
  EXPECT_TRUE(vcl.application.Terminated());
  EXPECT_TRUE(IsWindow(main.Handle()));  // closing ends the loop; freeing comes later
}

// OnDestroy must run before the form's window is destroyed, and the window must be gone once the
// form has been freed.
TEST(Form, FreeingFiresOnDestroyWhileTheFormIsWhole) {
  testing::VclFixture vcl;
  std::vector<std::string> events;
  auto form = Make<TToolForm>(nullptr);
  const HWND window = form->Handle();
  form->OnDestroy = [&](TObject*) {
    events.push_back(IsWindow(window) ? "destroy with window" : "destroy without window");
  };
  form.reset();
  EXPECT_EQ(events, std::vector<std::string>{"destroy with window"});
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace vcl
