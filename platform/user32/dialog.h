#pragma once
// Modal dialogs made from a dialog template: a caption, a client size in dialog units, a font
// and a few controls (static texts, push buttons, one default push button, an icon). The host
// runs the dialog's modal loop on the calling thread and reports what happens to the dialog's
// event handler; the handler ends the dialog (EndDialog) or posts a quit message.
//
// The Linux host shows the dialog as a window of the window system on the calling thread (any
// thread may run one), drawn with the drawing layer; its modal loop is the thread's message
// loop. Where the window system puts no windows on a display (headless), or when
// SKYRAMP_DIALOG says so, the dialog runs without a window: it is initialised, and if it would be
// shown and is still open it is answered at once as if the user pressed Enter (SKYRAMP_DIALOG=ok)
// or closed it (otherwise: Cancel). Tests replace the host with testing::ScriptedDialogHost.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api.h"
#include "platform/core/types.h"
#include "platform/user32/dialog_units.h"

namespace platform {

enum class DialogControlKind { StaticText, PushButton, DefaultPushButton, Icon };
enum class DialogIcon { NoIcon, Error, Question, Warning, Information };

// A control's position and size are in dialog units of the dialog's font.
struct DialogControl {
  DialogControlKind kind = DialogControlKind::StaticText;
  int id = -1;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::wstring text;
  DialogIcon icon = DialogIcon::NoIcon;  // Icon controls only
  friend bool operator==(const DialogControl&, const DialogControl&) = default;
};

struct DialogFont {
  std::wstring face;
  int point_size = 9;  // at 96 dots per inch, as the dialog manager sizes it
  int weight = 400;    // FW_NORMAL
  bool italic = false;
  friend bool operator==(const DialogFont&, const DialogFont&) = default;
};

struct DialogTemplate {
  std::wstring caption;
  int cx = 0, cy = 0;  // client size, dialog units
  DialogFont font;
  bool centered = true;     // DS_CENTER
  bool system_menu = true;  // WS_SYSMENU: a close box
  std::vector<DialogControl> controls;
  friend bool operator==(const DialogTemplate&, const DialogTemplate&) = default;
};

// Extended window styles a dialog may give itself.
inline constexpr DWORD kDialogExToolWindow = 0x00000080;  // WS_EX_TOOLWINDOW
inline constexpr DWORD kDialogExNoActivate = 0x08000000;  // WS_EX_NOACTIVATE

enum class DialogKey { Enter, Escape };

// A change of the window's position that the dialog may alter before it is carried out
// (WM_WINDOWPOSCHANGING); show_window is the SWP_SHOWWINDOW flag.
struct WindowPosChange {
  bool show_window = false;
};

// The running dialog, as its event handler sees it.
class DialogWindow {
 public:
  virtual HWND Handle() const = 0;
  virtual void End(int result) = 0;     // EndDialog
  virtual void PostQuit(int code) = 0;  // PostQuitMessage: ends the modal loop
  virtual void SetCaption(std::wstring_view caption) = 0;
  virtual std::wstring Caption() const = 0;
  virtual void ModifyExtendedStyle(DWORD remove, DWORD add) = 0;
  virtual DWORD ExtendedStyle() const = 0;
  virtual bool Visible() const = 0;

 protected:
  ~DialogWindow() = default;
};

class DialogEvents {
 public:
  // WM_INITDIALOG, before the dialog is shown.
  virtual void OnInit(DialogWindow& window) = 0;
  // A key the dialog manager would act on; true swallows it (PreTranslateMessage).
  virtual bool OnKey(DialogWindow& window, DialogKey key) = 0;
  // WM_COMMAND from a button, from Enter (the default button) or Escape / the close box
  // (IDCANCEL).
  virtual void OnCommand(DialogWindow& window, int id) = 0;
  virtual void OnWindowPosChanging(DialogWindow& window, WindowPosChange& change) = 0;

 protected:
  ~DialogEvents() = default;
};

struct DialogOutcome {
  int result = -1;               // what EndDialog was given; -1 when a quit message ended it
  std::optional<int> quit_code;  // the code of a posted quit message
};

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  virtual DialogOutcome RunModal(const DialogTemplate& dialog, HWND owner,
                                 DialogEvents& events) = 0;
};

PLATFORM_API DialogHost& CurrentDialogHost();
PLATFORM_API DialogHost* ReplaceService(DialogHost* next);

// The dialog manager's rules that every host shares. A host derives its window from
// DialogRun and feeds it what the user does.
class PLATFORM_API DialogRun : public DialogWindow {
 public:
  DialogRun(const DialogTemplate& dialog, DialogEvents& events);
  virtual ~DialogRun() = default;
  DialogRun(const DialogRun&) = delete;
  DialogRun& operator=(const DialogRun&) = delete;

  void End(int result) override;
  void PostQuit(int code) override;
  void SetCaption(std::wstring_view caption) override;
  std::wstring Caption() const override { return caption_; }
  void ModifyExtendedStyle(DWORD remove, DWORD add) override;
  DWORD ExtendedStyle() const override { return ex_style_; }
  HWND Handle() const override { return kNoWindow; }
  bool Visible() const override { return false; }

  void Init() { events_.OnInit(*this); }
  // Asks the dialog whether it may be shown; false when it removed the show flag.
  bool RequestShow();
  // Enter or Escape as the dialog manager handles them. focused_button is the identifier of
  // the push button that has the focus (it then acts as the default button), or -1.
  void Key(DialogKey key, int focused_button = -1);
  void Command(int id) { events_.OnCommand(*this, id); }
  void Close() { Command(IDCANCEL); }  // the close box: WM_COMMAND IDCANCEL

  bool Ended() const { return outcome_.has_value(); }
  DialogOutcome Outcome() const { return outcome_.value_or(DialogOutcome{}); }
  const DialogTemplate& Template() const { return template_; }
  // The identifier of the default push button; IDOK when there is none.
  int DefaultButton() const;

 protected:
  // Called when the caption or the extended style changed, for the host to show it.
  virtual void CaptionChanged() {}
  virtual void ExtendedStyleChanged() {}

 private:
  const DialogTemplate& template_;
  DialogEvents& events_;
  std::wstring caption_;
  DWORD ex_style_ = 0;
  std::optional<DialogOutcome> outcome_;
};

// The base units of a dialog font as the drawing layer's fonts give them; nullopt when no face
// is found for it.
PLATFORM_API std::optional<DialogBaseUnits> MeasureDialogFont(const DialogFont& font);

// Runs the dialog without a window (see above); answer_ok chooses Enter over the close box.
PLATFORM_API DialogOutcome RunHeadlessDialog(const DialogTemplate& dialog, DialogEvents& events,
                                             bool answer_ok);

}  // namespace platform
