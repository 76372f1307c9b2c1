#pragma once
// The small dialog base of the tools: a modal dialog made from a dialog template, in the manner
// of the class libraries the tools were designed with. DoModal runs the dialog through the
// platform's dialog host; the dialog class overrides the handlers it needs:
//   OnInitDialog         before the dialog is shown (the default does nothing)
//   OnOK / OnCancel      the default button or Enter / Escape or the close box: EndDialog
//   OnCommand            any other button
//   PreTranslateKey      sees Enter and Escape first; true swallows them
//   OnWindowPosChanging  may change a window position change before it happens (a dialog that
//                        removes the show flag keeps itself invisible)
// The operations on the window (EndDialog, PostQuitMessage, SetWindowText, ModifyStyleEx) act
// on the running dialog and do nothing when it is not running.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/types.h"
#include "platform/user32/dialog.h"

namespace vcl {

class ModalDialog : private platform::DialogEvents {
 public:
  explicit ModalDialog(platform::DialogTemplate dialog_template,
                       platform::HWND owner = platform::kNoWindow);
  virtual ~ModalDialog() = default;
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Runs the dialog; returns the code given to EndDialog, or -1 when a quit message ended it.
  int DoModal();
  // The code of the quit message that ended the last run, if one did.
  std::optional<int> QuitCode() const { return quit_code_; }
  const platform::DialogTemplate& Template() const { return template_; }

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(platform::IDOK); }
  virtual void OnCancel() { EndDialog(platform::IDCANCEL); }
  virtual void OnCommand(int) {}
  virtual bool PreTranslateKey(platform::DialogKey) { return false; }
  virtual void OnWindowPosChanging(platform::WindowPosChange&) {}

  void EndDialog(int result);
  // Ends the modal loop with a quit message; the application ends with this code.
  void PostQuitMessage(int code);
  void SetWindowText(std::wstring_view text);
  std::wstring GetWindowText() const;
  void ModifyStyleEx(platform::DWORD remove, platform::DWORD add);
  platform::DWORD GetExStyle() const;
  platform::HWND GetSafeHwnd() const;

 private:
  void OnInit(platform::DialogWindow& window) override;
  bool OnKey(platform::DialogWindow& window, platform::DialogKey key) override;
  void OnCommand(platform::DialogWindow& window, int id) override;
  void OnWindowPosChanging(platform::DialogWindow& window,
                           platform::WindowPosChange& change) override;

  platform::DialogTemplate template_;
  platform::HWND owner_;
  platform::DialogWindow* window_ = nullptr;  // while DoModal runs
  std::optional<int> quit_code_;
};

}  // namespace vcl
