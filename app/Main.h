#pragma once
// TMainForm: the controller of Skyramp. The form stays hidden (its window is the overlay that
// shows a level for a moment); it checks that the board has the level item, chooses between
// the case path and the service path, routes the program's window messages and carries out
// every change of the level.
//
// The unit is split by purpose:
//   Main.cpp           start-up, window styles, message routing, service registration, shutdown
//   MainLevelFlow.cpp  the level-up flow and its message handlers
//   MainDisplay.cpp    the level pictures and the display of a level
//
// Threads: everything runs on the main thread, except StepLevel and RollbackLevel, which the
// case client's status polling thread calls while it holds the client's lock. Every change of
// the level (a read of the level item followed by a write) runs under one lock, the case
// client's when there is one, so changes from the two threads never interleave. Neither of the
// two waits for another program: they hand the companion notification to the main thread, so
// a companion that answers with a synchronous UM_COMPANION never meets a held lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Function.h"
#include "app/Messages.h"
#include "app/VemoService.h"
#include "app/gs/layered_window.h"
#include "app/gs/wdg_image.h"
#include "biositems/acpi_operations.h"
#include "biositems/bios_item.h"
#include "platform/user32/system_events.h"
#include "vcl/bitmap.h"
#include "vcl/form.h"
#include "vcl/timer.h"

namespace skyramp {

// The instance mutex's name and the identifier of the service registration.
inline constexpr const wchar_t* kInstanceId = L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084";
inline constexpr std::uint32_t kLevelGroup = 15;
inline constexpr std::uint32_t kLevelItemNumber = 1;  // bits 0-15 of the item id
inline constexpr platform::UINT kRegisterRetryInterval = 2500;
inline constexpr int kDesignedWidth = 434;
inline constexpr int kDesignedHeight = 300;
inline constexpr const wchar_t* kNotSupportedMessage = L"This Model does not Support Skyramp!";

// The name a level picture carries where the level item names no level.
inline constexpr const char* kDefaultLevelName = "Ivy Bridge 4.0G";
inline constexpr const wchar_t* kDefaultLevelNameW = L"Ivy Bridge 4.0G";

// TileToast.dll, loaded only in toast mode.
inline constexpr const wchar_t* kToastModule = L"TileToast.dll";
using CreateShortcutFunction = std::int32_t (*)();
using DisplayToastFunction = void (*)(std::int32_t level, const wchar_t* text);

// What the form reaches outside the program: the ACPI channel and the service client, bound
// when the program is loaded (fakes in tests).
struct MainFormLinks {
  biositems::AcpiOperations acpi;
  ServiceOperations service;
};

// The form is the host of the overlay's widget tree: a widget that asks for a repaint
// invalidates the window, whose WM_PAINT repaints the overlay.
class TMainForm : public vcl::TForm, public LevelHost, private gs::WidgetHost {
 public:
  TMainForm(vcl::TComponent* owner, const MainFormLinks& links);
  ~TMainForm() override;

  std::wstring ClassName() const override { return kMainFormClass; }

  // The level-up flow (MainLevelFlow.cpp).
  void ApplyLevel(std::uint32_t level);
  std::uint32_t StepLevel() override;
  std::uint32_t RollbackLevel() override;
  void ShowCurrentLevel();
  void StoreLevel(std::uint32_t value);

  // Retries the service registration while it fails.
  vcl::TTimer* RegisterTimer = nullptr;

  // What start-up found.
  const biositems::BiosItemW* LevelItem() const { return level_item_.get(); }
  CaseTransformer* CaseClient() const { return case_client_.get(); }
  bool ToastMode() const { return toast_mode_; }
  DisplayToastFunction ToastEntry() const { return toast_entry_; }
  // The value of the level item before the last write of the level flow.
  std::uint32_t SavedLevel();

  // The display: the level pictures (one per level slot, index = level), the picture widget and the
  // layered window maker, all made by LoadLevelPictures. A picture is loaded and labelled when its
  // level is first shown; PrepareLevelPictures does so for all three at once.
  void PrepareLevelPictures();
  int LevelPictureCount() const { return static_cast<int>(level_pictures_.size()); }
  const vcl::TBitmap& LevelPicture(int level) const { return *level_pictures_.at(level); }
  gs::WdgImage* ImageWidget() const { return image_widget_.get(); }
  gs::TPerPixelLayeredWindowMaker* WindowMaker() const { return window_maker_.get(); }
  // The bitmap the fades push; null between displays.
  const vcl::TBitmap* OverlayFrame() const { return overlay_frame_.get(); }

 protected:
  void CreateParams(vcl::TCreateParams& params) override;
  void Dispatch(vcl::TMessage& message) override;

 private:
  // Start-up and shutdown (Main.cpp).
  void ApplyWindowStyles();
  void PrepareToast();
  bool CheckSupport();
  void ChoosePath();
  void CentreOnScreen();
  void OnRegisterTimer(vcl::TObject* sender);
  void FormDestroy(vcl::TObject* sender);

  // Messages of the level flow (MainLevelFlow.cpp).
  void OnHotKeyMessage(vcl::TMessage& message);
  void OnServiceMessage(vcl::TMessage& message);
  void OnCompanionMessage(vcl::TMessage& message);
  void OnCloseRequest(vcl::TMessage& message);
  void OnPowerBroadcast(vcl::TMessage& message);
  void OnEndSession(vcl::TMessage& message);
  void OnNotifyCompanion(vcl::TMessage& message);
  std::unique_lock<std::recursive_mutex> LockLevel();
  void PostShowLevel(std::uint32_t level);
  void NotifyCompanionFromMainThread();

  // The display (MainDisplay.cpp). FadeIn, HoldOverlay and FadeOut return false when a
  // request to leave the message loop came during the display (see ShowLevel).
  void StartGdiplus();
  void LoadLevelPictures();
  void PrepareLevelPicture(std::size_t level);
  void DrawLevelName(vcl::TBitmap& picture, const std::string& text);
  std::wstring ToastText(std::int32_t level) const;
  void ShowLevel(vcl::TMessage& message);
  bool FadeIn();
  bool HoldOverlay();
  bool FadeOut();
  bool PumpDisplayMessage();
  void WaitForDisplayPass(platform::DWORD milliseconds);
  void RepaintOverlay();
  void PresentFadeFrame();
  void FormShow(vcl::TObject* sender);
  void FormPaint(vcl::TObject* sender);
  // gs::WidgetHost
  void Invalidate() override;

  const MainFormLinks links_;
  std::uint32_t saved_level_ = 0;  // guarded by LockLevel
  std::unique_ptr<biositems::BiosItemW> level_item_;
  std::unique_ptr<CaseTransformer> case_client_;
  // On the case path: the system's sleep, resume and session-end messages for the client.
  std::optional<platform::SystemNotificationRegistration> system_notifications_;
  bool toast_mode_ = false;
  DisplayToastFunction toast_entry_ = nullptr;
  std::uintptr_t gdiplus_token_ = 0;
  // The window, for posts from the status polling thread.
  std::atomic<platform::HWND> window_{};
  // The level lock of the service path, which has no case client.
  std::recursive_mutex level_lock_;

  // The display's state.
  std::vector<std::unique_ptr<vcl::TBitmap>> level_pictures_;
  // How each picture is made when its level is first shown (PrepareLevelPicture).
  struct PendingPicture {
    std::wstring file;
    std::string name;       // the level's name, in the ANSI code page
    bool loaded = false;    // loaded, or reported as not there, at start-up
    bool prepared = false;  // loaded and labelled
  };
  std::vector<PendingPicture> pending_pictures_;
  std::unique_ptr<gs::WdgImage> image_widget_;
  std::unique_ptr<gs::TPerPixelLayeredWindowMaker> window_maker_;
  // The bitmap each frame is painted into, kept while the overlay's size stays.
  std::unique_ptr<vcl::TBitmap> overlay_frame_;
  // Whether overlay_frame_ holds the widgets as they are now (see PresentFadeFrame).
  bool frame_current_ = false;
  // The shortest time between two frames of a fade: one refresh interval of the monitor, read
  // when a display starts.
  platform::DWORD frame_interval_ = 0;
  // The frames of the running display's fades (reported in the debugger output).
  int fade_in_frames_ = 0;
  int fade_out_frames_ = 0;
  // The exit code of a request to leave the message loop (WM_QUIT) that the display pump took.
  platform::WPARAM quit_code_ = 0;
};

// The main form while it exists (the VCL's global form variable), set when its construction
// begins so that the case client's threads, started during the construction, reach it.
extern TMainForm* MainForm;

}  // namespace skyramp
