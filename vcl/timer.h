#pragma once
// TTimer: OnTimer every Interval milliseconds while Enabled, on the thread that created the
// timer (a message-only window of its own receives WM_TIMER). An exception that leaves
// OnTimer ends in the application's error box. Interval 0 or no OnTimer means no ticks.
#include "platform/user32/window.h"
#include "vcl/component.h"

namespace vcl {

class TTimer : public TComponent, private platform::WindowHandler {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  platform::UINT Interval() const { return interval_; }
  void SetInterval(platform::UINT interval);
  const TNotifyEvent& OnTimer() const { return on_timer_; }
  void SetOnTimer(TNotifyEvent on_timer);

 private:
  platform::LRESULT WindowProc(platform::HWND window, platform::UINT message,
                               platform::WPARAM wparam, platform::LPARAM lparam) override;
  void UpdateTimer();

  bool enabled_ = true;
  platform::UINT interval_ = 1000;
  TNotifyEvent on_timer_;
  platform::HWND window_{};
};

}  // namespace vcl
