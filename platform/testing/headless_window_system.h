#pragma once
// A fresh headless window system for one test: windows, queues and timers of its own, gone
// when the object goes. Create it before the threads that use windows start, and let those
// threads end before it goes.
#include <memory>

#include "platform/core/service.h"
#include "platform/user32/window_system.h"

namespace platform::testing {

class HeadlessWindows {
 public:
  explicit HeadlessWindows(SIZE screen = {1920, 1080})
      : system_(MakeHeadlessWindowSystem(screen)), scope_(*system_) {}

  WindowSystem& system() { return *system_; }

 private:
  std::unique_ptr<WindowSystem> system_;
  ScopedService<WindowSystem> scope_;
};

// Installs a window system made elsewhere (an X11 one on a test's private display).
class ScopedWindowSystem {
 public:
  explicit ScopedWindowSystem(std::unique_ptr<WindowSystem> system)
      : system_(std::move(system)), scope_(*system_) {}

  WindowSystem& system() { return *system_; }

 private:
  std::unique_ptr<WindowSystem> system_;
  ScopedService<WindowSystem> scope_;
};

}  // namespace platform::testing
