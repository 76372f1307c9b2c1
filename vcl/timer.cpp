/*
 * Drives OnTimer from WM_TIMER messages sent to the timer's own message-only window. Each setter
 * that changes something calls UpdateTimer, which re-arms or drops that window's timer.
 */
#include "vcl/timer.h"

#include "vcl/application.h"
#include "vcl/exceptions.h"

namespace vcl {
namespace {

// Each TTimer has its own window, so one fixed id is enough for KillTimer and SetTimer.
constexpr platform::UINT kTimerId = 1;

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  window_ =
      platform::CreateWindowExW(0, L"TTimer", L"", 0, 0, 0, 0, 0, platform::HWND_MESSAGE, this);
}

TTimer::~TTimer() {
  // Creation may have failed, leaving a null handle.
  if (window_ != platform::HWND{}) {
    platform::KillTimer(window_, kTimerId);
    platform::DestroyWindow(window_);
  }
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled != enabled_) {
    enabled_ = enabled;
    UpdateTimer();
  }
}

void TTimer::SetInterval(platform::UINT interval) {
  if (interval != interval_) {
    interval_ = interval;
    UpdateTimer();
  }
}

void TTimer::SetOnTimer(TNotifyEvent on_timer) {
  on_timer_ = std::move(on_timer);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (window_ != platform::HWND{}) {
    // Killing first means disabled, zero-interval or handler-less timers end with no timer armed.
    platform::KillTimer(window_, kTimerId);
  }
  if (enabled_ && interval_ != 0 && on_timer_ &&
      (window_ == platform::HWND{} || platform::SetTimer(window_, kTimerId, interval_) == 0)) {
    throw Exception(L"Not enough timers available");
  }
}

platform::LRESULT TTimer::WindowProc(platform::HWND window, platform::UINT message,
                                     platform::WPARAM wparam, platform::LPARAM lparam) {
  if (message != platform::WM_TIMER) {
    return platform::DefWindowProcW(window, message, wparam, lparam);
  }
  // Keeps exceptions from leaving the window procedure, handing them to the application instead.
  try {
    if (on_timer_) {
      on_timer_(this);
    }
  } catch (...) {
    Application().HandleException(this);
  }
  return 0;
}

}  // namespace vcl
