// Message boxes on Linux: a dialog window (the window of the dialog host, laid out as a Windows
// message box: icon and text on white, the buttons on a band below) when the window system
// puts windows on a display (X11) and SKYRAMP_MESSAGEBOX is not "stderr"; otherwise, or when
// the display goes away while the box is up, the box is written to standard error and answered
// with its first button, so that an unattended run never hangs. The box is a window of the
// calling thread and its modal loop is the thread's message loop, so any thread may show one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/gdi32/gdi_text.h"
#include "platform/user32/linux/dialog_painter.h"
#include "platform/user32/linux/dialog_window.h"
#include "platform/user32/message_box.h"
#include "platform/user32/window_system.h"

namespace platform {
namespace {

constexpr UINT kTypeMask = 0x0000000F;
constexpr UINT kIconMask = 0x000000F0;
constexpr UINT kDefaultButtonMask = 0x00000F00;

struct Button {
  int id;
  const wchar_t* text;
};

std::vector<Button> ButtonsFor(UINT type) {
  switch (type & kTypeMask) {
    case 1:  // MB_OKCANCEL
      return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case 2:  // MB_ABORTRETRYIGNORE
      return {{3, L"&Abort"}, {4, L"&Retry"}, {5, L"&Ignore"}};
    case 3:  // MB_YESNOCANCEL
      return {{6, L"&Yes"}, {7, L"&No"}, {IDCANCEL, L"Cancel"}};
    case 4:  // MB_YESNO
      return {{6, L"&Yes"}, {7, L"&No"}};
    case 5:  // MB_RETRYCANCEL
      return {{4, L"&Retry"}, {IDCANCEL, L"Cancel"}};
    default:  // MB_OK
      return {{IDOK, L"OK"}};
  }
}

DialogIcon IconFor(UINT type) {
  switch (type & kIconMask) {
    case 0x10:
      return DialogIcon::Error;
    case 0x20:
      return DialogIcon::Question;
    case 0x30:
      return DialogIcon::Warning;
    case 0x40:
      return DialogIcon::Information;
    default:
      return DialogIcon::NoIcon;
  }
}

// Button texts carry '&' before their access key; the box draws them without it.
std::wstring WithoutAccessMark(std::wstring_view text) {
  std::wstring plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) {
      ++i;
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// What the box answers to Escape and the close box: Cancel when it has one, OK when OK is its
// only button; a box that asks Yes or No cannot be dismissed.
int DismissAnswer(const std::vector<Button>& buttons) {
  for (const Button& button : buttons) {
    if (button.id == IDCANCEL) {
      return IDCANCEL;
    }
  }
  return buttons.size() == 1 && buttons.front().id == IDOK ? IDOK : -1;
}

class MessageBoxEvents final : public DialogEvents {
 public:
  explicit MessageBoxEvents(int dismiss) : dismiss_(dismiss) {}
  void OnInit(DialogWindow&) override {}
  bool OnKey(DialogWindow& window, DialogKey key) override {
    if (key == DialogKey::Escape) {
      if (dismiss_ >= 0) {
        window.End(dismiss_);
      }
      return true;
    }
    return false;
  }
  void OnCommand(DialogWindow& window, int id) override {
    if (id == IDCANCEL && !has_cancel_) {
      if (dismiss_ >= 0) {
        window.End(dismiss_);
      }
      return;
    }
    window.End(id);
  }
  void OnWindowPosChanging(DialogWindow&, WindowPosChange&) override {}
  void set_has_cancel(bool value) { has_cancel_ = value; }

 private:
  int dismiss_;
  bool has_cancel_ = false;
};

// The layout of a Windows message box, in pixels of its font (Tahoma 9 points). The text
// breaks between words, and inside a word longer than a line; '&' is shown as it is.
DialogLayout LayOut(DialogPainter& painter, const DialogTemplate& dialog, DialogIcon icon,
                    int initial_focus) {
  constexpr int kMargin = 22, kIcon = 32, kGap = 12, kMaxText = 440, kMinWidth = 200;
  constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 7, kBandPadding = 11;
  constexpr UINT kTextFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
  const std::wstring& text = dialog.controls.front().text;

  const int text_width = painter.Measure(text, kMaxText, kTextFormat).cx;
  const int text_height = painter.Measure(text, std::max(text_width, 1), kTextFormat).cy;
  const int text_x = kMargin + (icon != DialogIcon::NoIcon ? kIcon + kGap : 0);
  int text_y = kMargin;
  if (icon != DialogIcon::NoIcon && text_height < kIcon) {
    text_y += (kIcon - text_height) / 2;
  }

  std::vector<int> widths;
  int buttons_width = 0;
  for (std::size_t i = 1; i < dialog.controls.size(); ++i) {
    const int width = std::max(
        kButtonWidth,
        painter.Measure(dialog.controls[i].text, 0, DT_SINGLELINE | DT_HIDEPREFIX).cx + 20);
    widths.push_back(width);
    buttons_width += width + (i > 1 ? kButtonGap : 0);
  }

  DialogLayout layout;
  layout.text_format = kTextFormat;
  layout.initial_focus = initial_focus;
  layout.width =
      std::max({text_x + text_width + kMargin, buttons_width + 2 * kBandPadding, kMinWidth});
  layout.band_top =
      std::max(text_y + text_height, icon != DialogIcon::NoIcon ? kMargin + kIcon : 0) + kMargin;
  layout.height = layout.band_top + kButtonHeight + 2 * kBandPadding;
  if (icon != DialogIcon::NoIcon) {
    layout.controls.push_back(
        {DialogControlKind::Icon, -1, {kMargin, kMargin, kIcon, kIcon}, L"", icon});
  }
  layout.controls.push_back({DialogControlKind::StaticText,
                             -1,
                             {text_x, text_y, text_width + 1, text_height},
                             text,
                             DialogIcon::NoIcon});
  int x = layout.width - kBandPadding - buttons_width;
  for (std::size_t i = 1; i < dialog.controls.size(); ++i) {
    const DialogControl& button = dialog.controls[i];
    layout.controls.push_back({button.kind,
                               button.id,
                               {x, layout.band_top + kBandPadding, widths[i - 1], kButtonHeight},
                               button.text,
                               DialogIcon::NoIcon});
    x += widths[i - 1] + kButtonGap;
  }
  return layout;
}

// The box as a window of the window system; 0 when it cannot be shown, or when a quit request
// or the loss of the display ended it before the user answered.
int ShowOnDisplay(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) {
  const std::vector<Button> buttons = ButtonsFor(type);
  const std::size_t default_index =
      std::min<std::size_t>((type & kDefaultButtonMask) >> 8, buttons.size() - 1);
  DialogTemplate dialog;
  dialog.caption = caption;
  dialog.font = {L"Tahoma", 9, 400, false};
  dialog.controls.push_back(
      {DialogControlKind::StaticText, -1, 0, 0, 0, 0, std::wstring(text), DialogIcon::NoIcon});
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    dialog.controls.push_back(
        {i == default_index ? DialogControlKind::DefaultPushButton : DialogControlKind::PushButton,
         buttons[i].id, 0, 0, 0, 0, WithoutAccessMark(buttons[i].text), DialogIcon::NoIcon});
  }
  const int dismiss = DismissAnswer(buttons);
  dialog.system_menu = dismiss >= 0;
  MessageBoxEvents events(dismiss);
  events.set_has_cancel(dismiss == IDCANCEL);

  const auto painter = DialogPainter::Create(dialog.font);
  if (!painter) {
    return 0;
  }
  ModalDialogWindow window(*painter,
                           LayOut(*painter, dialog, IconFor(type), buttons[default_index].id),
                           dialog, events, owner);
  const std::optional<DialogOutcome> outcome = window.Run();
  return outcome && !outcome->quit_code ? outcome->result : 0;
}

class LinuxMessageBox final : public MessageBoxService {
 public:
  int Show(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) override {
    const char* mode = std::getenv("SKYRAMP_MESSAGEBOX");
    if (!(mode && std::strcmp(mode, "stderr") == 0)) {
      if (CurrentWindowSystem().Kind() == "x11" && !CurrentWindowSystem().ThreadDisplayLost()) {
        if (const int answer = ShowOnDisplay(owner, text, caption, type); answer > 0) {
          return answer;
        }
      }
    }
    return ShowAsText(text, caption, type);
  }

 private:
  int ShowAsText(std::wstring_view text, std::wstring_view caption, UINT type) {
    const std::string line =
        "message box [" + WideToUtf8(caption) + "]: " + WideToUtf8(text) + "\n";
    {
      std::lock_guard lock(mutex_);
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
    return ButtonsFor(type).front().id;
  }

  std::mutex mutex_;
};

}  // namespace

PLATFORM_DEFINE_SERVICE(MessageBoxService, MessageBoxService, LinuxMessageBox)

}  // namespace platform
