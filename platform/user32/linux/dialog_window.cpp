/*
 * Runs a modal dialog as a window: the constructor collects the layout's push buttons, and Run
 * creates the window centred on the screen, initialises the dialog, picks the first focus, paints,
 * shows it and pumps the thread's message loop until the dialog ends. WindowProc turns key and
 * mouse messages into focus, hover and capture state. Each change calls Repaint, which only
 * invalidates; WM_PAINT then builds a ButtonLook from that state, paints through the DialogPainter
 * and hands the pixels to the X11 window image. A finished click, by mouse or space bar, is sent
 * back to the window as WM_COMMAND, which reaches the dialog's Command.
 */
#include "platform/user32/linux/dialog_window.h"

#include <algorithm>
#include <cstring>

#include "platform/user32/window_system.h"
#include "platform/user32/x11/x11_window_image.h"

namespace platform {
namespace {

bool IsButton(DialogControlKind kind) {
  return kind == DialogControlKind::PushButton || kind == DialogControlKind::DefaultPushButton;
}

bool Inside(const PixelRect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.cx && y < r.y + r.cy;
}

// The cast to int16_t sign-extends, so a coordinate left of or above the client area stays
// negative: 0xFFFF gives -1.
int LowWord(LPARAM value) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

int HighWord(LPARAM value) {
  return static_cast<std::int16_t>((static_cast<std::uint32_t>(value) >> 16) & 0xFFFF);
}

}  // namespace

ModalDialogWindow::ModalDialogWindow(DialogPainter& painter, DialogLayout layout,
                                     const DialogTemplate& dialog, DialogEvents& events, HWND owner)
    : DialogRun(dialog, events), painter_(painter), layout_(std::move(layout)), owner_(owner) {
  // Only push buttons are kept, in layout order, so focus_, hover_ and capture_ index buttons_,
  // not layout_.controls.
  for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
    if (IsButton(layout_.controls[i].kind)) {
      buttons_.push_back(static_cast<int>(i));
    }
  }
}

ModalDialogWindow::~ModalDialogWindow() {
  if (window_ != HWND{}) {
    DestroyWindow(window_);
  }
}

bool ModalDialogWindow::Visible() const {
  return window_ != HWND{} && IsWindowVisible(window_);
}

std::optional<DialogOutcome> ModalDialogWindow::Run() {
  // Centred, but clamped at 0: a 1000-pixel-wide dialog on an 800-pixel screen gets x = max(0,
  // -100) = 0.
  const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - layout_.width) / 2);
  const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - layout_.height) / 2);
  const DWORD style =
      WS_POPUP | WS_CAPTION | DS_MODALFRAME | (Template().system_menu ? WS_SYSMENU : 0);
  window_ = CreateWindowExW(ExtendedStyle(), L"#32770", Caption().c_str(), style, x, y,
                            layout_.width, layout_.height, owner_, this);
  if (window_ == HWND{}) {
    return std::nullopt;
  }
  Init();
  // Init or RequestShow may already end the dialog, so Ended is checked after each; then the loop
  // below does not run at all.
  if (!Ended() && RequestShow() && !Ended()) {
    // The initial focus is matched by control id; when no button carries that id, the first button
    // gets the focus.
    const int initial = layout_.initial_focus >= 0 ? layout_.initial_focus : DefaultButton();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      if (layout_.controls[buttons_[i]].id == initial) {
        focus_ = static_cast<int>(i);
      }
    }
    if (focus_ < 0 && !buttons_.empty()) {
      focus_ = 0;
    }
    Paint();  // the window appears painted
    ShowWindow(window_, (ExtendedStyle() & kDialogExNoActivate) ? SW_SHOWNA : SW_SHOW);
  }
  std::optional<int> quit;
  while (!Ended()) {
    MSG msg{};
    // GetMessageW returns 0 for WM_QUIT (and -1 on error); its code ends the dialog through
    // PostQuit and is posted again once the window is gone.
    if (GetMessageW(&msg, HWND{}, 0, 0) <= 0) {
      quit = static_cast<int>(msg.wParam);
      PostQuit(*quit);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The handle is cleared so that the destructor and the caption and style handlers do not touch a
  // destroyed window.
  DestroyWindow(window_);
  window_ = HWND{};
  if (quit) {
    PostQuitMessage(*quit);  // for the message loop outside the dialog
  }
  return Outcome();
}

LRESULT ModalDialogWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      OnKey(wparam, message == WM_KEYDOWN);
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Shift pressed or released while Alt is down arrives as a system key, so shift_ is kept
      // here too.
      if (wparam == VK_SHIFT) {
        shift_ = message == WM_SYSKEYDOWN;
      } else if (message == WM_SYSKEYDOWN && wparam == VK_F4 && Template().system_menu) {
        Close();  // Alt+F4
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      OnPointer(LowWord(lparam), HighWord(lparam), message == WM_LBUTTONDOWN,
                message == WM_LBUTTONUP);
      return 0;
    case WM_MOUSELEAVE:
      OnPointer(-1, -1, false, false);
      return 0;
    case WM_COMMAND:
      // Only the low word, the control id, is passed on; the notification code in the high word is
      // dropped.
      Command(static_cast<int>(wparam & 0xFFFF));
      return 0;
    case WM_CLOSE:
      // The close box: the dialog decides; the window stays until the dialog ends.
      if (Template().system_menu) {
        Close();
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void ModalDialogWindow::CaptionChanged() {
  if (window_ != HWND{}) {
    SetWindowTextW(window_, Caption().c_str());
  }
}

void ModalDialogWindow::ExtendedStyleChanged() {
  if (window_ != HWND{}) {
    SetWindowLongW(window_, GWL_EXSTYLE, static_cast<LONG>(ExtendedStyle()));
  }
}

int ModalDialogWindow::FocusedId() const {
  return focus_ >= 0 ? layout_.controls[buttons_[focus_]].id : -1;
}

void ModalDialogWindow::MoveFocus(int step) {
  if (buttons_.empty()) {
    return;
  }
  const int count = static_cast<int>(buttons_.size());
  // Wraps both ways: with 3 buttons, focus 0 and step -1 give ((-1) % 3 + 3) % 3 = 2. Without a
  // focus, any step lands on 0.
  focus_ = focus_ < 0 ? 0 : ((focus_ + step) % count + count) % count;
  show_focus_cues_ = true;
  Repaint();
}

void ModalDialogWindow::OnKey(UINT vk, bool press) {
  if (vk == VK_SHIFT) {
    shift_ = press;
    return;
  }
  if (!press) {
    // Capture and repaint come before the send, so the button is drawn released before the command
    // can end the dialog.
    if (vk == VK_SPACE && capture_ >= 0) {
      const int id = layout_.controls[buttons_[capture_]].id;
      capture_ = -1;
      Repaint();
      SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF) | (BN_CLICKED << 16), 0);
    }
    return;
  }
  switch (vk) {
    case VK_RETURN:
      Key(DialogKey::Enter, FocusedId());
      break;
    case VK_ESCAPE:
      Key(DialogKey::Escape);
      break;
    case VK_TAB:
      MoveFocus(shift_ ? -1 : 1);
      break;
    case VK_LEFT:
    case VK_UP:
      MoveFocus(-1);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      MoveFocus(1);
      break;
    // Pressing space only holds the focused button down; the click comes on release.
    case VK_SPACE:
      if (focus_ >= 0) {
        capture_ = focus_;
        capture_inside_ = true;
        show_focus_cues_ = true;
        Repaint();
      }
      break;
    default:
      break;
  }
}

int ModalDialogWindow::ButtonAt(int x, int y) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (Inside(layout_.controls[buttons_[i]].rect, x, y)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ModalDialogWindow::OnPointer(int x, int y, bool press, bool release) {
  const int under = ButtonAt(x, y);
  if (press && under >= 0) {
    capture_ = under;
    focus_ = under;
  }
  hover_ = under;
  // True only while the pointer is over the held button; moving off draws it raised, and a release
  // elsewhere gives no click.
  capture_inside_ = capture_ >= 0 && under == capture_;
  if (release && capture_ >= 0) {
    const bool clicked = under == capture_;
    const int id = layout_.controls[buttons_[capture_]].id;
    capture_ = -1;
    Repaint();
    if (clicked) {
      SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF) | (BN_CLICKED << 16), 0);
    }
    return;
  }
  Repaint();
}

void ModalDialogWindow::Repaint() {
  InvalidateRect(window_, nullptr, FALSE);
}

// Paints the dialog and shows the picture as the window's content: 32-bit pixels with alpha
// 255, which the window system keeps and shows again by itself when the window is uncovered.
void ModalDialogWindow::Paint() {
  auto control_of = [this](int button) { return button >= 0 ? buttons_[button] : -1; };
  ButtonLook look;
  look.focus = control_of(focus_);
  // While a button is held, no other button shows hover, only the held one when the pointer is on
  // it.
  look.hover = hover_ >= 0 && (capture_ < 0 || capture_ == hover_) ? control_of(hover_) : -1;
  look.pressed = capture_inside_ ? control_of(capture_) : -1;
  look.focus_cues = show_focus_cues_;
  if (painter_.Paint(layout_, look)) {
    x11::ShowWindowImage(window_, painter_.Width(), painter_.Height(), 255,
                         [this](std::uint8_t* rows, std::size_t stride) {
                           for (int y = 0; y < painter_.Height(); ++y) {
                             std::uint8_t* to = rows + static_cast<std::size_t>(y) * stride;
                             std::memcpy(to, painter_.Pixels() + y * painter_.Stride(),
                                         painter_.Stride());
                             // The painter's fourth byte is unused, so alpha is set to 255 after
                             // the row copy.
                             for (int x = 0; x < painter_.Width(); ++x) {
                               to[static_cast<std::size_t>(x) * 4 + 3] = 255;
                             }
                           }
                         });
  }
  // Clears the update region so WM_PAINT is not sent again for what was just drawn, including the
  // direct call from Run.
  ValidateRect(window_, nullptr);
}

}  // namespace platform
