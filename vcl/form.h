#pragma once
// TForm: a top-level window with the designed properties of a form.
//
// The window is created on the first use of Handle(), with the parameters that CreateParams
// produces then: a derived form overrides CreateParams (calling the inherited one first) and
// sets its designed properties in its constructor before anything asks for the handle. The
// window's class name is the form's ClassName(), its title the Caption.
//
// Every message of the window goes to Dispatch; a derived form handles what it wants and calls
// TForm::Dispatch for the rest (the inherited handling), which ends in the window's default
// procedure. An exception that leaves a handler is reported by the application's error box
// (Application().HandleException) and the message counts as handled.
//
// Forms have no frame here: Width and Height are the client size, and Left and Top the
// position of the client area on the screen.
#include <functional>
#include <string>

#include "platform/user32/window.h"
#include "vcl/colors.h"
#include "vcl/component.h"

namespace vcl {

class TApplication;

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

struct TCreateParams {
  std::wstring Caption;
  platform::DWORD Style = 0;
  platform::DWORD ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND WndParent{};
  std::wstring WinClassName;
};

enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// Posted to a form that freed itself on closing (caFree); its owner frees it then.
inline constexpr UINT CM_RELEASE = 0xB021;

class TForm : public TComponent, private platform::WindowHandler {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  // Fires OnDestroy, then destroys the window.
  void BeforeDestruction() override;

  // The name of the form's class, which is also its window class.
  virtual std::wstring ClassName() const { return L"TForm"; }

  // Designed properties.
  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  TColor Color = clBtnFace;
  struct FontProperties {
    std::wstring Name = L"Tahoma";
    int Height = -11;
  } Font;

  // Events.
  TNotifyEvent OnShow;
  TNotifyEvent OnPaint;
  TNotifyEvent OnDestroy;
  std::function<void(TObject* sender, TCloseAction& action)> OnClose;

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  void SetClientWidth(int width) { SetWidth(width); }
  void SetClientHeight(int height) { SetHeight(height); }
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  // Showing fires OnShow, then the window appears.
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Asks the form to close: OnClose may change the action (hide by default). Closing the
  // application's main form ends the application (Terminate).
  void Close();

  // The window, created on first use.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != HWND{}; }

  // Whether this form is the main form of the application that owns it.
  bool IsMainForm() const;

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void Dispatch(TMessage& message);
  // Where the inherited handling ends: the window's default procedure. Virtual, as in the
  // VCL, so that a derived class sees every message that no handler took.
  virtual void DefaultHandler(TMessage& message);

 private:
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  void CreateHandle();
  void DestroyHandle();

  TApplication* const application_;  // the owner, when it is an application
  std::wstring caption_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 320;
  int height_ = 240;
  bool visible_ = false;
  bool destroying_ = false;
  HWND handle_{};
};

}  // namespace vcl
