// TMainForm: start-up, window styles, message routing, service registration and shutdown.
#include "app/Main.h"

#include "biositems/group_item_walker.h"
#include "platform/gdi32/gdi_text.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/version.h"
#include "platform/user32/window.h"
#include "platform/user32/window_system.h"
#include "vcl/application.h"
#include "vcl/dialogs.h"
#include "vcl/screen.h"

namespace skyramp {

TMainForm* MainForm = nullptr;

namespace {

using platform::ChangeWindowMessageFilterFunction;

// Looked up in user32 when the program is loaded; where the system lacks it, it is not called.
const ChangeWindowMessageFilterFunction change_window_message_filter =
    platform::GetProc<ChangeWindowMessageFilterFunction>(platform::GetModuleHandleW(L"user32.dll"),
                                                         "ChangeWindowMessageFilter");

constexpr std::uint32_t ItemNumberOf(std::uint32_t id) {
  return id & 0xFFFFu;
}

}  // namespace

TMainForm::TMainForm(vcl::TComponent* owner, const MainFormLinks& links)
    : TForm(owner), links_(links) {
  MainForm = this;
  // The fonts are read meanwhile: the level names drawn at the end of start-up wait for them,
  // the steps before (the window, the level item, the case or the service) do not.
  platform::PrepareFonts();

  // The designed form.
  BorderStyle = vcl::TBorderStyle::bsNone;
  SetCaption(kMainFormCaption);
  Color = vcl::clBtnFace;
  Font = {L"Tahoma", -11};
  SetClientWidth(kDesignedWidth);
  SetClientHeight(kDesignedHeight);
  OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
  OnPaint = [this](vcl::TObject* sender) { FormPaint(sender); };
  OnDestroy = [this](vcl::TObject* sender) { FormDestroy(sender); };
  RegisterTimer = &vcl::CreateOwned<vcl::TTimer>(*this);
  RegisterTimer->SetEnabled(false);
  RegisterTimer->SetInterval(kRegisterRetryInterval);
  RegisterTimer->SetOnTimer([this](vcl::TObject* sender) { OnRegisterTimer(sender); });

  StartGdiplus();
  ApplyWindowStyles();
  PrepareToast();
  if (CheckSupport()) {
    ChoosePath();
  } else {
    // Start-up goes on; the message loop ends as soon as it starts.
    vcl::ShowMessage(kNotSupportedMessage);
    vcl::Application().Terminate();
  }
  LoadLevelPictures();
  if (change_window_message_filter) {
    // The keyboard hook reports from other programs, which may run at a lower integrity level.
    change_window_message_filter(UM_HOTKEY, platform::MSGFLT_ADD);
  }
  CentreOnScreen();
}

// The case client goes with the form (stopped by FormDestroy already): its destruction waits
// until its threads have ended their last period, so that none of them uses the client or
// HidLink while the process ends.
TMainForm::~TMainForm() {
  case_client_.reset();
  if (MainForm == this) {
    MainForm = nullptr;
  }
}

void TMainForm::CreateParams(vcl::TCreateParams& params) {
  using namespace platform;
  TForm::CreateParams(params);
  params.Style |= WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  params.ExStyle &= ~WS_EX_APPWINDOW;
}

// A borderless, always-on-top tool window without a task bar button that takes no focus. The
// first use of the handle creates the window with CreateParams.
void TMainForm::ApplyWindowStyles() {
  using namespace platform;
  const HWND window = Handle();
  window_.store(window);
  DWORD ex_style = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  ex_style |= WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
  ex_style &= ~WS_EX_APPWINDOW;
  SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(ex_style));
}

// Toast mode on systems that report version 6.2, and where no overlay can be shown (a Wayland
// desktop without the layer shell or an X display), with the toast library's entries.
void TMainForm::PrepareToast() {
  const platform::DWORD version = platform::GetVersion();
  const platform::DWORD major = version & 0xFFu;
  const platform::DWORD minor = (version >> 8) & 0xFFu;
  toast_mode_ = (major == 6 && minor == 2) || !platform::CurrentWindowSystem().ShowsOverlays();
  if (!toast_mode_) {
    return;
  }
  // Never freed: the toast entry is used until the process ends.
  const platform::HMODULE toast = platform::LoadLibraryW(kToastModule);
  if (!toast) {
    return;
  }
  if (const auto create_shortcut =
          platform::GetProc<CreateShortcutFunction>(toast, "CreateShortcut")) {
    create_shortcut();
  }
  toast_entry_ = platform::GetProc<DisplayToastFunction>(toast, "DisplayToast");
}

// The level item is the first item of the level group whose item number is 1.
bool TMainForm::CheckSupport() {
  links_.acpi.init();
  biositems::GroupItemWalker walker(links_.acpi);
  if (!walker.Open(kLevelGroup)) {
    return false;
  }
  for (; !walker.AtEnd(); walker.Next()) {
    if (ItemNumberOf(walker.CurrentId()) == kLevelItemNumber) {
      level_item_ = walker.CreateItem();
      break;
    }
  }
  walker.Close();
  return level_item_ != nullptr;
}

// The case path when HidLink finds a case controller, the service path otherwise. The choice
// holds until the process ends.
void TMainForm::ChoosePath() {
  case_client_ = std::make_unique<CaseTransformer>(*this);
  if (case_client_->supported() != 0) {
    std::uint32_t level = 0;
    links_.acpi.get_item(level_item_->GetId(), &level);
    case_client_->SetLevel(static_cast<std::int32_t>(level));
    case_client_->Start();
    system_notifications_.emplace(window_.load());
    return;
  }
  case_client_.reset();
  if (!links_.service.register_notify(static_cast<std::uint32_t>(window_.load()), kInstanceId)) {
    RegisterTimer->SetEnabled(true);
  }
}

void TMainForm::CentreOnScreen() {
  // Integer division truncates toward zero, also where the screen is smaller than the form.
  SetLeft((vcl::Screen().Width() - Width()) / 2);
  SetTop((vcl::Screen().Height() - Height()) / 2);
}

void TMainForm::OnRegisterTimer(vcl::TObject*) {
  if (links_.service.register_notify(static_cast<std::uint32_t>(window_.load()), kInstanceId)) {
    RegisterTimer->SetEnabled(false);
  }
}

void TMainForm::FormDestroy(vcl::TObject*) {
  // No sleep or resume may reach the client once it is stopped.
  system_notifications_.reset();
  if (case_client_) {
    case_client_->Stop();
  }
  // Also on the case path, and when no registration ever succeeded.
  links_.service.unregister_notify(static_cast<std::uint32_t>(window_.load()), kInstanceId);
}

void TMainForm::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    case platform::WM_ENDSESSION:
      OnEndSession(message);
      break;
    case platform::WM_POWERBROADCAST:
      OnPowerBroadcast(message);
      break;
    case UM_CLOSE_REQUEST:
      OnCloseRequest(message);
      break;
    case UM_SERVICE_EVENT:
      OnServiceMessage(message);
      break;
    case UM_SHOW_LEVEL:
      ShowLevel(message);
      break;
    case UM_HOTKEY:
      OnHotKeyMessage(message);
      break;
    case UM_COMPANION:
      OnCompanionMessage(message);
      break;
    case UM_NOTIFY_COMPANION:
      OnNotifyCompanion(message);
      break;
    default:
      TForm::Dispatch(message);
      break;
  }
}

}  // namespace skyramp
