/*
 * Implements a top-level window whose handle is made lazily from CreateParams and whose messages
 * all pass through Dispatch. The property setters store their values and push them to the window
 * only once a handle exists. A form links to an owning TApplication so that it can become, or stop
 * being, its main form. Close chooses between ending the application, hiding, and posting
 * CM_RELEASE, so that the owner frees the form after the closing message is done.
 */
#include "vcl/form.h"

#include "vcl/application.h"

namespace vcl {
namespace {

// Null when the owner is not a TApplication, which leaves the form unlinked from any application.
TApplication* ApplicationOf(TComponent* owner) {
  return dynamic_cast<TApplication*>(owner);
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner), application_(ApplicationOf(owner)) {
  // A form made by CreateForm while the application has no main form is the main form.
  if (application_ && application_->creating_form_ && !application_->main_form_) {
    application_->main_form_ = this;
  }
}

TForm::~TForm() {
  // Covers a form freed without BeforeDestruction; DestroyHandle does nothing when no handle
  // exists.
  DestroyHandle();
  // An application frees its forms before it goes, so it still exists here.
  if (application_ && application_->main_form_ == this) {
    application_->main_form_ = nullptr;
  }
}

void TForm::BeforeDestruction() {
  // Set before OnDestroy, so a CM_RELEASE handled from here on does not ask the owner to free a
  // form that is already being freed.
  destroying_ = true;
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      Application().HandleException(this);
    }
  }
  DestroyHandle();
  TComponent::BeforeDestruction();
}

void TForm::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  // Without a handle only the field changes; CreateParams picks the value up when the window is
  // made.
  if (HandleAllocated()) {
    platform::SetWindowTextW(handle_, caption_.c_str());
  }
}

void TForm::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // SWP_NOZORDER makes SetWindowPos ignore the HWND_TOP argument, so the stacking order stays as
  // it is, and SWP_NOACTIVATE leaves the active window alone.
  if (HandleAllocated()) {
    platform::SetWindowPos(handle_, platform::HWND_TOP, left_, top_, width_, height_,
                           platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
  }
}

void TForm::SetVisible(bool visible) {
  // A repeated call with the same value does nothing, so OnShow fires only on a change from hidden
  // to shown.
  if (visible == visible_) {
    return;
  }
  visible_ = visible;
  if (visible) {
    if (OnShow) {
      OnShow(this);
    }
    // Showing goes through Handle(), so the first Show creates the window; OnShow runs before
    // that, while the handle may not exist yet.
    const HWND window = Handle();
    // A window with WS_EX_NOACTIVATE is shown without taking the activation.
    const bool no_activate =
        platform::GetWindowLongW(window, platform::GWL_EXSTYLE) & platform::WS_EX_NOACTIVATE;
    platform::ShowWindow(window, no_activate ? platform::SW_SHOWNOACTIVATE : platform::SW_SHOW);
  } else if (HandleAllocated()) {
    platform::ShowWindow(handle_, platform::SW_HIDE);
  }
}

void TForm::Close() {
  // caHide is the default, so a form without OnClose just hides.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) {
    OnClose(this, action);
  }
  if (action == TCloseAction::caNone) {
    return;
  }
  // The main form ends the application whatever action other than caNone OnClose chose, caFree
  // included.
  if (IsMainForm()) {
    application_->Terminate();
  } else if (action == TCloseAction::caFree) {
    Hide();
    // Freed later, once the message that closed it has been handled.
    platform::PostMessageW(Handle(), CM_RELEASE, 0, 0);
  } else {
    // Both caHide and caMinimize arrive here and hide the form.
    Hide();
  }
}

bool TForm::IsMainForm() const {
  return application_ && application_->main_form_ == this;
}

// Creates the window on the first request; after that the same handle is returned until
// DestroyHandle.
HWND TForm::Handle() {
  if (!HandleAllocated()) {
    CreateHandle();
  }
  return handle_;
}

void TForm::CreateParams(TCreateParams& params) {
  using namespace platform;
  params.Caption = caption_;
  params.X = left_;
  params.Y = top_;
  params.Width = width_;
  params.Height = height_;
  // The form's ClassName() is also the window class name passed to CreateWindowExW.
  params.WinClassName = ClassName();
  // Each border style sets the whole Style. Only bsDialog, bsToolWindow and bsSizeToolWin assign
  // ExStyle; the other styles leave whatever the caller put there.
  switch (BorderStyle) {
    case TBorderStyle::bsNone:
      params.Style = WS_POPUP;
      break;
    case TBorderStyle::bsSingle:
      params.Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
    case TBorderStyle::bsSizeable:
      params.Style = WS_OVERLAPPEDWINDOW;
      break;
    case TBorderStyle::bsDialog:
      params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
      params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case TBorderStyle::bsToolWindow:
      params.Style = WS_CAPTION | WS_SYSMENU;
      params.ExStyle = WS_EX_TOOLWINDOW;
      break;
    case TBorderStyle::bsSizeToolWin:
      params.Style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      params.ExStyle = WS_EX_TOOLWINDOW;
      break;
  }
  // Applied after the switch, so it is combined with any extended style a border style has set.
  if (IsMainForm() && application_->MainFormOnTaskBar) {
    params.ExStyle |= WS_EX_APPWINDOW;
  }
}

void TForm::CreateHandle() {
  TCreateParams params;
  CreateParams(params);
  // WindowProc also sets handle_ on WM_CREATE, so messages sent during creation have the handle
  // before this assignment stores it.
  handle_ = platform::CreateWindowExW(params.ExStyle, params.WinClassName.c_str(),
                                      params.Caption.c_str(), params.Style, params.X, params.Y,
                                      params.Width, params.Height, params.WndParent, this);
}

void TForm::DestroyHandle() {
  if (HandleAllocated()) {
    platform::DestroyWindow(handle_);
    // Resetting to the empty handle makes HandleAllocated false, so a later Handle() makes a new
    // window.
    handle_ = HWND{};
  }
  // A destroyed window counts as hidden, so the next Show goes through again.
  visible_ = false;
}

void TForm::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case platform::WM_PAINT:
      if (OnPaint) {
        OnPaint(this);
      }
      // Validating the whole client area stops the same region from being repainted again, whether
      // or not OnPaint drew anything.
      platform::ValidateRect(handle_, nullptr);
      message.Result = 0;
      break;
    case platform::WM_CLOSE:
      Close();
      message.Result = 0;
      break;
    case CM_RELEASE:
      // Skipped once the form is being destroyed, so a late CM_RELEASE does not free it a second
      // time.
      if (Owner() && !destroying_) {
        Owner()->FreeComponent(this);  // nothing of this form is touched afterwards
      }
      break;
    default:
      DefaultHandler(message);
      break;
  }
}

void TForm::DefaultHandler(TMessage& message) {
  message.Result = platform::DefWindowProcW(handle_, message.Msg, message.WParam, message.LParam);
}

LRESULT TForm::WindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == platform::WM_CREATE) {
    handle_ = window;  // messages during creation already know their window
  }
  // Result starts at 0. It is returned as it stands even when a handler throws, after the error
  // has been reported.
  TMessage message{msg, wparam, lparam, 0};
  try {
    Dispatch(message);
  } catch (...) {
    Application().HandleException(this);
  }
  return message.Result;
}

}  // namespace vcl
