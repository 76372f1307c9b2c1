// The dialog host on Windows: the dialog template becomes an in-memory DLGTEMPLATEEX, the
// dialog manager creates the window (CreateDialogIndirectParamW), and a modal loop of our own
// runs it, as the class libraries do: Enter and Escape reach the dialog's key handler before
// the dialog manager acts on them, a quit message ends the loop. The dialog carries icon 128
// of the program file where it has one. With SKYRAMP_DIALOG set to "ok" or "cancel" the dialog
// runs without a window and is answered at once, as on Linux.
#include <string>
#include <vector>

#include "platform/core/service_slot.h"
#include "platform/user32/dialog.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

// The dialog's own value in the window's extra bytes, after the message result and the dialog
// procedure. Taken here, outside namespace platform: the SDK's macro adds sizeof(LRESULT),
// which inside the namespace would be the platform's 32-bit LRESULT, and a 64-bit process
// would then write the value over the upper half of the dialog procedure.
constexpr int kDialogUserIndex = DWLP_USER;
static_assert(kDialogUserIndex == sizeof(::LRESULT) + sizeof(::DLGPROC));

namespace platform {
namespace {

using win32::FromWin;
using win32::ToWin;

// DLGTEMPLATEEX and DLGITEMTEMPLATEEX, written field by field with their alignment rules.
class TemplateWriter {
 public:
  void Word(std::uint16_t value) { bytes_.push_back(value); }
  void Dword(std::uint32_t value) {
    Word(static_cast<std::uint16_t>(value));
    Word(static_cast<std::uint16_t>(value >> 16));
  }
  void Text(std::wstring_view text) {
    for (const wchar_t c : text) {
      Word(static_cast<std::uint16_t>(c));
    }
    Word(0);
  }
  void AlignDword() {
    if (bytes_.size() % 2) {
      Word(0);
    }
  }
  const void* data() const { return bytes_.data(); }

 private:
  std::vector<std::uint16_t> bytes_;  // every field is a multiple of two bytes
};

void BuildTemplate(const DialogTemplate& dialog, TemplateWriter& out) {
  DWORD style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
  if (dialog.centered) {
    style |= DS_CENTER;
  }
  if (dialog.system_menu) {
    style |= WS_SYSMENU;
  }
  out.Word(1);       // dlgVer
  out.Word(0xFFFF);  // signature
  out.Dword(0);      // helpID
  out.Dword(0);      // exStyle
  out.Dword(style);
  out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
  out.Word(0);
  out.Word(0);
  out.Word(static_cast<std::uint16_t>(dialog.cx));
  out.Word(static_cast<std::uint16_t>(dialog.cy));
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(dialog.caption);
  out.Word(static_cast<std::uint16_t>(dialog.font.point_size));
  out.Word(static_cast<std::uint16_t>(dialog.font.weight));
  out.Word(dialog.font.italic ? 0x0101 : 0x0100);  // italic, charset DEFAULT_CHARSET
  out.Text(dialog.font.face);
  for (const DialogControl& control : dialog.controls) {
    out.AlignDword();
    DWORD control_style = WS_CHILD | WS_VISIBLE;
    std::uint16_t control_class = 0x0082;  // STATIC
    switch (control.kind) {
      case DialogControlKind::StaticText:
        control_style |= SS_LEFT;
        break;
      case DialogControlKind::PushButton:
        control_style |= BS_PUSHBUTTON | WS_TABSTOP;
        control_class = 0x0080;  // BUTTON
        break;
      case DialogControlKind::DefaultPushButton:
        control_style |= BS_DEFPUSHBUTTON | WS_TABSTOP;
        control_class = 0x0080;
        break;
      case DialogControlKind::Icon:
        control_style |= SS_ICON;
        break;
    }
    out.Dword(0);  // helpID
    out.Dword(0);  // exStyle
    out.Dword(control_style);
    out.Word(static_cast<std::uint16_t>(control.x));
    out.Word(static_cast<std::uint16_t>(control.y));
    out.Word(static_cast<std::uint16_t>(control.cx));
    out.Word(static_cast<std::uint16_t>(control.cy));
    out.Dword(static_cast<std::uint32_t>(control.id));
    out.Word(0xFFFF);
    out.Word(control_class);
    if (control.kind == DialogControlKind::Icon) {
      const std::uint16_t icons[] = {0, 32513, 32514, 32515, 32516};  // IDI_HAND ... IDI_ASTERISK
      out.Word(0xFFFF);
      out.Word(icons[static_cast<int>(control.icon)]);
    } else {
      out.Text(control.text);
    }
    out.Word(0);  // no creation data
  }
}

class Win32DialogRun final : public DialogRun {
 public:
  Win32DialogRun(const DialogTemplate& dialog, DialogEvents& events) : DialogRun(dialog, events) {}

  HWND Handle() const override { return FromWin(window_); }
  bool Visible() const override { return window_ && ::IsWindowVisible(window_); }

  ::HWND window_ = nullptr;
  bool initialised_ = false;

 protected:
  void CaptionChanged() override {
    if (window_) {
      ::SetWindowTextW(window_, Caption().c_str());
    }
  }
  void ExtendedStyleChanged() override {
    if (window_) {
      // The dialog only ever adds styles; the dialog manager's own bits stay.
      ::SetWindowLongW(window_, GWL_EXSTYLE,
                       ::GetWindowLongW(window_, GWL_EXSTYLE) | static_cast<LONG>(ExtendedStyle()));
      ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
};

INT_PTR CALLBACK DialogProc(::HWND window, ::UINT message, ::WPARAM wparam, ::LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* run = reinterpret_cast<Win32DialogRun*>(lparam);
    ::SetWindowLongPtrW(window, kDialogUserIndex, lparam);
    run->window_ = window;
    if (::HICON icon =
            static_cast<::HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128),
                                              IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED))) {
      ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<::LPARAM>(icon));
      ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<::LPARAM>(icon));
    }
    run->SetCaption(run->Template().caption);
    run->Init();
    run->initialised_ = true;
    return TRUE;
  }
  auto* run = reinterpret_cast<Win32DialogRun*>(::GetWindowLongPtrW(window, kDialogUserIndex));
  if (!run || !run->initialised_) {
    return FALSE;
  }
  switch (message) {
    case WM_COMMAND:
      run->Command(LOWORD(wparam));
      return TRUE;
    case WM_WINDOWPOSCHANGING: {
      auto* position = reinterpret_cast<::WINDOWPOS*>(lparam);
      if (position->flags & SWP_SHOWWINDOW) {
        if (!run->RequestShow()) {
          position->flags &= ~SWP_SHOWWINDOW;
        }
      }
      return FALSE;
    }
    case WM_CLOSE:
      run->Close();
      return TRUE;
    default:
      return FALSE;
  }
}

class Win32DialogHost final : public DialogHost {
 public:
  DialogOutcome RunModal(const DialogTemplate& dialog, HWND owner, DialogEvents& events) override {
    const std::wstring answer = win32::EnvironmentText(L"SKYRAMP_DIALOG");
    if (answer == L"ok" || answer == L"cancel") {
      return RunHeadlessDialog(dialog, events, answer == L"ok");
    }
    TemplateWriter writer;
    BuildTemplate(dialog, writer);
    Win32DialogRun run(dialog, events);
    ::HWND owner_window = ToWin(owner);
    ::HWND window = ::CreateDialogIndirectParamW(
        ::GetModuleHandleW(nullptr), static_cast<const DLGTEMPLATE*>(writer.data()), owner_window,
        &DialogProc, reinterpret_cast<::LPARAM>(&run));
    if (!window) {
      return RunHeadlessDialog(dialog, events, false);
    }
    const bool owner_was_enabled = owner_window && ::IsWindowEnabled(owner_window);
    if (owner_was_enabled) {
      ::EnableWindow(owner_window, FALSE);
    }
    if (!run.Ended()) {
      ::ShowWindow(window, SW_SHOW);
    }
    DialogOutcome outcome;
    ::MSG msg{};
    while (!run.Ended()) {
      const ::BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        outcome.quit_code = got == 0 ? static_cast<int>(msg.wParam) : -1;
        if (got == 0) {
          ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loops further out
        }
        break;
      }
      if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) &&
          (msg.hwnd == window || ::IsChild(window, msg.hwnd))) {
        const DialogKey key = msg.wParam == VK_RETURN ? DialogKey::Enter : DialogKey::Escape;
        int focused = -1;
        ::HWND focus = ::GetFocus();
        if (focus && ::IsChild(window, focus) &&
            (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) &
             (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
          focused = ::GetDlgCtrlID(focus);
        }
        run.Key(key, focused);
        continue;
      }
      if (!::IsDialogMessageW(window, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    if (run.Ended()) {
      outcome = run.Outcome();
    }
    if (owner_was_enabled) {
      ::EnableWindow(owner_window, TRUE);
    }
    run.window_ = nullptr;
    ::DestroyWindow(window);
    return outcome;
  }
};

}  // namespace

PLATFORM_DEFINE_SERVICE(DialogHost, DialogHost, Win32DialogHost)

std::optional<DialogBaseUnits> MeasureDialogFont(const DialogFont& font) {
  ::HDC dc = ::GetDC(nullptr);
  if (!dc) {
    return std::nullopt;
  }
  ::LOGFONTW logfont{};
  logfont.lfHeight = -::MulDiv(font.point_size, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
  logfont.lfWeight = font.weight;
  logfont.lfItalic = font.italic;
  logfont.lfCharSet = DEFAULT_CHARSET;
  font.face.copy(logfont.lfFaceName, LF_FACESIZE - 1);
  ::HFONT handle = ::CreateFontIndirectW(&logfont);
  ::HGDIOBJ old = ::SelectObject(dc, handle);
  ::SIZE alphabet{};
  ::TEXTMETRICW metrics{};
  ::GetTextExtentPoint32A(dc, kDialogUnitAlphabet, 52, &alphabet);
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::DeleteObject(handle);
  ::ReleaseDC(nullptr, dc);
  return BaseUnitsFromFont(alphabet.cx, metrics.tmHeight);
}

}  // namespace platform
