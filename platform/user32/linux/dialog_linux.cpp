// The dialog host on Linux: a window of the window system when it puts windows on a display
// (X11), otherwise (or when SKYRAMP_DIALOG is "ok" or "cancel") the dialog runs without a
// window and is answered at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/service_slot.h"
#include "platform/core/text.h"
#include "platform/user32/dialog.h"
#include "platform/user32/linux/dialog_painter.h"
#include "platform/user32/linux/dialog_window.h"
#include "platform/user32/window_system.h"

namespace platform {
namespace {

// Reports on standard error that a dialog the user would have seen was answered for them.
class ReportingEvents final : public DialogEvents {
 public:
  explicit ReportingEvents(DialogEvents& inner) : inner_(inner) {}
  void OnInit(DialogWindow& window) override { inner_.OnInit(window); }
  bool OnKey(DialogWindow& window, DialogKey key) override { return inner_.OnKey(window, key); }
  void OnCommand(DialogWindow& window, int id) override {
    if (shown_) {
      const std::string line = "dialog [" + WideToUtf8(window.Caption()) +
                               "]: answered without a window, with button " + std::to_string(id) +
                               "\n";
      std::fputs(line.c_str(), stderr);
      shown_ = false;
    }
    inner_.OnCommand(window, id);
  }
  void OnWindowPosChanging(DialogWindow& window, WindowPosChange& change) override {
    inner_.OnWindowPosChanging(window, change);
    shown_ = change.show_window;
  }

 private:
  DialogEvents& inner_;
  bool shown_ = false;
};

class LinuxDialogHost final : public DialogHost {
 public:
  DialogOutcome RunModal(const DialogTemplate& dialog, HWND owner, DialogEvents& events) override {
    const char* answer = std::getenv("SKYRAMP_DIALOG");
    const bool forced_ok = answer && std::strcmp(answer, "ok") == 0;
    const bool forced_cancel = answer && std::strcmp(answer, "cancel") == 0;
    if (!forced_ok && !forced_cancel) {
      if (CurrentWindowSystem().Kind() == "x11") {
        if (auto painter = DialogPainter::Create(dialog.font)) {
          ModalDialogWindow window(*painter, LayoutFromTemplate(dialog, painter->BaseUnits()),
                                   dialog, events, owner);
          if (const std::optional<DialogOutcome> outcome = window.Run()) {
            return *outcome;
          }
        }
      }
    }
    ReportingEvents reporting(events);
    return RunHeadlessDialog(dialog, reporting, forced_ok);
  }
};

}  // namespace

std::optional<DialogBaseUnits> MeasureDialogFont(const DialogFont& font) {
  const auto painter = DialogPainter::Create(font);
  if (!painter || !painter->HasFace()) {
    return std::nullopt;
  }
  return painter->BaseUnits();
}

PLATFORM_DEFINE_SERVICE(DialogHost, DialogHost, LinuxDialogHost)

}  // namespace platform
