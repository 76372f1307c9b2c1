// Message boxes on Linux: an X11 dialog (the dialog window of the dialog host, laid out as a
// Windows message box: icon and text on white, the buttons on a band below) when there is a
// display and SKYRAMP_MESSAGEBOX is not "stderr"; otherwise the box is written to standard
// error and answered with its first button, so that an unattended run never hangs. Each box
// has its own X connection on the calling thread, so any thread may show one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/user32/message_box.h"
#include "platform/user32/x11/x11_dialog_window.h"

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

// The layout of a Windows message box, in pixels of its font (Tahoma 9 points).
x11::DialogLayout LayOut(x11::XftText& font, const DialogTemplate& dialog, DialogIcon icon,
                         int initial_focus) {
  constexpr int kMargin = 22, kIcon = 32, kGap = 12, kMaxText = 440, kMinWidth = 200;
  constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 7, kBandPadding = 11;
  const std::wstring& text = dialog.controls.front().text;

  int text_width = 0;
  for (const std::wstring& line : font.Wrap(text, kMaxText, true)) {
    text_width = std::max(text_width, font.Width(line));
  }
  const std::vector<std::wstring> lines = font.Wrap(text, std::max(text_width, 1), true);
  const int text_height = static_cast<int>(lines.size()) * font.height();
  const int text_x = kMargin + (icon != DialogIcon::NoIcon ? kIcon + kGap : 0);
  int text_y = kMargin;
  if (icon != DialogIcon::NoIcon && text_height < kIcon) {
    text_y += (kIcon - text_height) / 2;
  }

  std::vector<int> widths;
  int buttons_width = 0;
  for (std::size_t i = 1; i < dialog.controls.size(); ++i) {
    const int width = std::max(kButtonWidth, font.Width(dialog.controls[i].text) + 20);
    widths.push_back(width);
    buttons_width += width + (i > 1 ? kButtonGap : 0);
  }

  x11::DialogLayout layout;
  layout.break_long_words = true;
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

int ShowOnDisplay(x11::X11Session& session, HWND owner, std::wstring_view text,
                  std::wstring_view caption, UINT type) {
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

  std::unique_ptr<x11::XftText> font;
  x11::DialogLayout layout;
  {
    std::lock_guard lock(x11::XftLock());
    font = x11::OpenDialogFont(session, dialog.font);
    if (!font) {
      return 0;
    }
    layout = LayOut(*font, dialog, IconFor(type), buttons[default_index].id);
  }
  DialogOutcome outcome;
  {
    x11::X11DialogWindow window(session, *font, std::move(layout), dialog, events, owner);
    outcome = window.Run();
  }
  std::lock_guard lock(x11::XftLock());
  font.reset();
  return outcome.result;
}

class LinuxMessageBox final : public MessageBoxService {
 public:
  int Show(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) override {
    const char* mode = std::getenv("SKYRAMP_MESSAGEBOX");
    if (!(mode && std::strcmp(mode, "stderr") == 0)) {
      if (auto session = x11::X11Session::Open()) {
        if (const int answer = ShowOnDisplay(*session, owner, text, caption, type); answer > 0) {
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
