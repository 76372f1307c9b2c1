// TMainForm: the level pictures and the display of a level.
//
// The level pictures, one per level slot (shared/level_slots.h), are labelled with the names of
// their levels; start-up measures the first (the overlay takes its size), and each is loaded and
// labelled when its level is first shown (see LoadLevelPictures).
// A display (UM_SHOW_LEVEL) puts the level's picture into the picture widget and fades the
// overlay in, holds it and fades it out on the main thread; a fade's frame paints the widget
// into a bitmap and pushes it to the layered window with the frame's whole-window alpha, and
// the frames after it, while the widget stays as painted, give the window the new alpha alone
// (see PresentFadeFrame).
// Meanwhile a display pump of its own serves the program's other messages, so level changes
// still take place, but further display requests and timer ticks are dropped. In toast mode a
// display is a desktop toast instead (TileToast's DisplayToast).
#include <cstdio>

#include "app/Common.h"
#include "app/LevelFade.h"
#include "app/Main.h"
#include "app/gs/bitmap_ops.h"
#include "app/gs/text_painter.h"
#include "platform/gdi32/gdi.h"
#include "platform/gdi32/gdi_handles.h"
#include "platform/gdi32/gdi_text.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/kernel32/clock.h"
#include "platform/kernel32/code_page.h"
#include "platform/kernel32/debug_output.h"
#include "platform/user32/window.h"
#include "shared/level_slots.h"
#include "vcl/screen.h"

namespace skyramp {
namespace {

// Where and how a level's name is written onto its picture: a strip at the picture's bottom.
constexpr gs::Rect kLevelNameRect{0, 218, 268, 268};
constexpr vcl::TColor kLevelNameColor = vcl::clWhite;
constexpr int kLevelNameSize = 13;  // points
constexpr unsigned kLevelNameFormat = platform::DT_CENTER | platform::DT_VCENTER |
                                      platform::DT_WORDBREAK;  // 0x15; top-aligned, multi-line

// The messages a display drops: mouse input, timer ticks and further display requests.
bool DroppedDuringDisplay(platform::UINT message) {
  return (message >= platform::WM_MOUSEFIRST && message <= platform::WM_MOUSELAST) ||
         message == platform::WM_TIMER || message == UM_SHOW_LEVEL;
}

}  // namespace

// GDI+ decodes the level pictures; it is started once and never shut down.
void TMainForm::StartGdiplus() {
  const platform::Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback
  platform::Gdiplus::GdiplusStartup(&gdiplus_token_, &input, nullptr);
}

// The overlay takes the first picture's size, read from its header; the other two pictures are
// only checked for being there. Decoding a picture and writing its level's name onto it waits
// for the first display of its level (PrepareLevelPicture): that work was most of what start-up
// cost, and a display in toast mode never needs it. A picture that is not there (or, for the
// first, not a picture) is reported now, as its failed load would be; one whose image data
// turns out broken is reported when it is decoded.
void TMainForm::LoadLevelPictures() {
  const std::wstring folder = PictureFolder();
  std::optional<PictureSize> first_size;
  for (const LevelSlot& slot : kLevelSlots) {
    PendingPicture pending;
    pending.file = folder + WidePictureFile(slot);
    pending.name = kDefaultLevelName;
    if (level_item_ && slot.level < level_item_->GetIndexCount()) {
      pending.name = platform::WideToAnsi(level_item_->IndexToString(slot.level));
    }
    auto picture = std::make_unique<vcl::TBitmap>();
    if (slot.level == kLevelSlots.front().level) {
      first_size = ReadPictureSize(pending.file);
      if (!first_size) {
        LoadPicture(pending.file, *picture);  // it says why
        pending.loaded = true;
      }
    } else if (!PictureFileIsThere(pending.file)) {
      ReportUnloadablePicture(pending.file);
      pending.loaded = true;  // stays empty, as a failed load leaves it
    }
    level_pictures_.push_back(std::move(picture));
    pending_pictures_.push_back(std::move(pending));
  }

  image_widget_ = std::make_unique<gs::WdgImage>();
  image_widget_->SetHost(this);
  image_widget_->Picture().Assign(level_pictures_[0].get());
  if (first_size) {
    // The size the widget takes when it shows the first picture.
    image_widget_->SetWidth(first_size->width);
    image_widget_->SetHeight(first_size->height);
  }
  SetWidth(image_widget_->Width());
  SetHeight(image_widget_->Height());

  window_maker_ = std::make_unique<gs::TPerPixelLayeredWindowMaker>();
  window_maker_->SetUseConstantAlpha(true);
  window_maker_->SetConstantAlpha(255);
  window_maker_->SetUsePerPixelAlpha(true);
}

// Loads a picture start-up left and writes its level's name onto it, once: the first display of
// its level does so before its first frame.
void TMainForm::PrepareLevelPicture(std::size_t level) {
  PendingPicture& pending = pending_pictures_.at(level);
  if (pending.prepared) {
    return;
  }
  pending.prepared = true;
  vcl::TBitmap& picture = *level_pictures_[level];
  if (!pending.loaded) {
    LoadPicture(pending.file, picture);
  }
  picture.SetPixelFormat(vcl::pf32bit);
  DrawLevelName(picture, pending.name);
}

// All three, with the widget showing the first as after start-up.
void TMainForm::PrepareLevelPictures() {
  for (std::size_t level = 0; level < pending_pictures_.size(); ++level) {
    PrepareLevelPicture(level);
  }
  image_widget_->Picture().Assign(level_pictures_[0].get());
}

// The name is rendered as a text layer and blended over the picture, so its anti-aliased
// edges keep correct alpha over the picture's transparent parts.
void TMainForm::DrawLevelName(vcl::TBitmap& picture, const std::string& text) {
  TTextPainter& painter = GetTextPainter();
  picture.Canvas().Font().SetColor(kLevelNameColor);
  picture.Canvas().Font().SetSize(kLevelNameSize);
  painter.PaintText(picture, text.c_str(), kLevelNameRect, kLevelNameFormat, 0, 1);
  painter.FinishText();
}

// The toast's text for a level: the level item's name of it. A level beyond the item's
// positions (a firmware value outside them, or a request of another program) has no name and
// gets the default one. An item without positions (a boolean item) answers IndexToString with
// its own message and the empty text, which the toast receives as it is.
std::wstring TMainForm::ToastText(std::int32_t level) const {
  if (!level_item_) {
    return kDefaultLevelNameW;
  }
  const std::uint32_t count = level_item_->GetIndexCount();
  if (count > 0 && static_cast<std::uint32_t>(level) >= count) {
    return kDefaultLevelNameW;
  }
  return level_item_->IndexToString(static_cast<std::uint32_t>(level));
}

void TMainForm::ShowLevel(vcl::TMessage& message) {
  // lParam is taken as a signed 32-bit level and held to the pictures, one per level slot.
  constexpr auto kLevelCount = static_cast<std::int32_t>(kLevelSlots.size());
  std::int32_t level = message.LParam;
  if (level < 0) {
    level = 0;
  } else if (level >= kLevelCount) {
    level = kLevelCount - 1;
  }
  char line[96];
  if (toast_mode_) {
    const std::wstring text = ToastText(level);
    if (toast_entry_) {
      toast_entry_(level, text.c_str());
      std::snprintf(line, sizeof line, "Skyramp: level %d shown as a toast",
                    static_cast<int>(level));
      platform::OutputDebugStringA(line);
    }
    return;
  }
  PrepareLevelPicture(static_cast<std::size_t>(level));
  image_widget_->Picture().Assign(level_pictures_[static_cast<std::size_t>(level)].get());
  frame_current_ = false;
  // Said as the display starts, so that whoever watches the screen knows when to look.
  std::snprintf(line, sizeof line, "Skyramp: showing level %d", static_cast<int>(level));
  platform::OutputDebugStringA(line);
  // Returns about 3.6 s later. A request to leave the message loop ends the display at once
  // and is handed back to the loop, which the display pump would otherwise have swallowed.
  fade_in_frames_ = 0;
  fade_out_frames_ = 0;
  if (FadeIn() && HoldOverlay() && FadeOut()) {
    // How smooth the fades were: the number of frames depends on the machine.
    std::snprintf(line, sizeof line, "Skyramp: level %d shown, %d frames fading in, %d fading out",
                  static_cast<int>(level), fade_in_frames_, fade_out_frames_);
    platform::OutputDebugStringA(line);
    return;
  }
  Hide();
  platform::PostQuitMessage(static_cast<int>(quit_code_));
}

// The three loops keep the display's message handling and timing (each pass takes at most
// one message; the alphas and the ends of the phases follow the tick count) but do not spin:
// between passes they wait for a message or for the next frame time, whichever comes first,
// and the fades draw at most one frame per refresh interval of the monitor.
bool TMainForm::FadeIn() {
  // The left edge stays where start-up put it.
  SetTop((vcl::Screen().Height() - Height()) / 2);
  {
    const platform::WindowDc screen(platform::HWND{});
    frame_interval_ = FrameInterval(platform::GetDeviceCaps(screen.get(), platform::VREFRESH));
  }
  // FormShow repaints with the alpha the maker holds: 255 before the first display, the last
  // fade-out alpha afterwards.
  Show();
  const platform::DWORD start = platform::GetTickCount();
  platform::DWORD last_frame = start;
  bool drawn = false;
  for (;;) {
    const platform::DWORD now = platform::GetTickCount();
    const platform::DWORD elapsed = TicksSince(start, now);
    if (elapsed >= kFadeInTime) {
      break;
    }
    if (!drawn || TicksSince(last_frame, now) >= frame_interval_) {
      window_maker_->SetConstantAlpha(FadeInAlpha(elapsed));
      PresentFadeFrame();
      ++fade_in_frames_;
      last_frame = now;
      drawn = true;
    }
    if (!PumpDisplayMessage()) {
      return false;
    }
    const platform::DWORD later = platform::GetTickCount();
    WaitForDisplayPass(PassWait(TicksSince(last_frame, later), frame_interval_,
                                TicksSince(start, later), kFadeInTime));
  }
  window_maker_->SetConstantAlpha(255);
  PresentFadeFrame();
  return true;
}

bool TMainForm::HoldOverlay() {
  const platform::DWORD start = platform::GetTickCount();
  while (TicksSince(start, platform::GetTickCount()) < kHoldTime) {
    if (!PumpDisplayMessage()) {
      return false;
    }
    WaitForDisplayPass(
        PassWait(0, kNoFrame, TicksSince(start, platform::GetTickCount()), kHoldTime));
  }
  return true;
}

bool TMainForm::FadeOut() {
  const platform::DWORD start = platform::GetTickCount();
  platform::DWORD last_frame = start;
  bool drawn = false;
  for (;;) {
    const platform::DWORD now = platform::GetTickCount();
    const platform::DWORD elapsed = TicksSince(start, now);
    if (elapsed >= kFadeOutTime) {
      break;
    }
    if (!drawn || TicksSince(last_frame, now) >= frame_interval_) {
      window_maker_->SetConstantAlpha(FadeOutAlpha(elapsed));
      PresentFadeFrame();
      ++fade_out_frames_;
      last_frame = now;
      drawn = true;
    }
    if (!PumpDisplayMessage()) {
      return false;
    }
    const platform::DWORD later = platform::GetTickCount();
    WaitForDisplayPass(PassWait(TicksSince(last_frame, later), frame_interval_,
                                TicksSince(start, later), kFadeOutTime));
  }
  // The maker keeps the last alpha, which the next display's FormShow repaints with. The
  // hidden overlay keeps no frame, and the widget no copy of the level's picture (the widget
  // keeps its size): the next display puts its picture in and paints a frame afresh.
  Hide();
  overlay_frame_.reset();
  image_widget_->Picture().Assign(nullptr);
  frame_current_ = false;
  return true;
}

// One step: at most one message, taken without waiting. False once a request to leave the
// message loop was taken.
bool TMainForm::PumpDisplayMessage() {
  platform::MSG msg;
  if (!platform::PeekMessageW(&msg, platform::HWND{}, 0, 0, platform::PM_REMOVE)) {
    return true;
  }
  if (msg.message == platform::WM_QUIT) {
    quit_code_ = msg.wParam;
    return false;
  }
  if (DroppedDuringDisplay(msg.message)) {
    return true;
  }
  // A handler may change what the widgets show: the next fade frame paints them again.
  frame_current_ = false;
  platform::TranslateMessage(&msg);
  platform::DispatchMessageW(&msg);
  return true;
}

// Between two passes: until a message is there (it stays for the next pass) or the time is
// up. A message already waiting ends the wait at once, so a flood of messages is served one
// per pass as before.
void TMainForm::WaitForDisplayPass(platform::DWORD milliseconds) {
  if (milliseconds == 0) {
    return;
  }
  platform::MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, platform::QS_ALLINPUT,
                                        platform::MWMO_INPUTAVAILABLE);
}

// One frame: the picture widget painted into a bitmap of its size that starts as a new one
// would (transparent black where the picture leaves it; kept between frames, see PaintFrame)
// and pushed with the maker's current alpha.
void TMainForm::RepaintOverlay() {
  if (!image_widget_ || !window_maker_) {
    return;  // a paint before the pictures exist
  }
  vcl::TBitmap& frame = image_widget_->PaintFrame(overlay_frame_);
  frame_current_ = true;
  window_maker_->PresentForm(*this, frame);
}

// A frame of a fade: the widgets as last painted, shown with the maker's current alpha. Only
// the alpha changes from frame to frame, so as long as nothing can have changed the widgets
// since (no message was handled, no widget asked to be repainted) the window is told the new
// alpha alone and shows the frame it was given last (the layered-window update without a
// source: no pixels are painted or sent); where the window system does not keep the image,
// the painted bitmap is pushed again. Otherwise the whole frame is painted afresh. The pixels
// are those RepaintOverlay would paint.
void TMainForm::PresentFadeFrame() {
  if (!frame_current_ || !overlay_frame_ || !image_widget_ || !window_maker_ ||
      overlay_frame_->Width() != image_widget_->Width() ||
      overlay_frame_->Height() != image_widget_->Height()) {
    RepaintOverlay();
    return;
  }
  if (!window_maker_->PresentFormAlpha(*this)) {
    window_maker_->PresentForm(*this, *overlay_frame_);
  }
}

void TMainForm::FormShow(vcl::TObject*) {
  RepaintOverlay();
}

void TMainForm::FormPaint(vcl::TObject*) {
  RepaintOverlay();
}

void TMainForm::Invalidate() {
  frame_current_ = false;
  platform::InvalidateRect(Handle(), nullptr, platform::FALSE);
}

}  // namespace skyramp
