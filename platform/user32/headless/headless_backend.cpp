// The headless window system: top-level windows exist only in this process's window table, so
// there is nothing to draw on and no other program to reach. Handles count up from 0x10000
// (below the message-only range, never a special handle).
#include <atomic>

#include "platform/user32/core/window_backend.h"
#include "platform/user32/core/window_core.h"

namespace platform::winsys {
namespace {

class HeadlessBackend final : public WindowBackend {
 public:
  explicit HeadlessBackend(SIZE screen) : screen_(screen) {}

  std::string_view Kind() const override { return "headless"; }
  bool NeedsThreadLink() const override { return false; }
  std::unique_ptr<BackendThread> AttachThread(std::function<void()>) override { return nullptr; }

  HWND CreateTopLevel(BackendThread*, const WindowCreation&) override {
    return HWND{next_handle_.fetch_add(1) & 0x7FFFFFFFu};
  }
  void DestroyTopLevel(HWND) override {}
  void ApplyStyles(HWND, DWORD, DWORD, bool) override {}
  void SetVisible(HWND, bool, DWORD) override {}
  void SetBounds(HWND, const RECT&) override {}
  void SetCaption(HWND, std::wstring_view) override {}

  HWND FindForeign(BackendThread*, const wchar_t*, const wchar_t*) override { return HWND{}; }
  bool PostForeign(BackendThread*, HWND, UINT, WPARAM, LPARAM) override { return false; }
  bool SendForeign(BackendThread*, HWND, UINT, WPARAM, LPARAM,
                   std::shared_ptr<SendCompletion>) override {
    return false;
  }

  SIZE PrimaryMonitorSize(BackendThread*) override { return screen_; }

 private:
  const SIZE screen_;
  std::atomic<std::uint32_t> next_handle_{0x10000};
};

}  // namespace

std::unique_ptr<WindowBackend> MakeHeadlessBackend(SIZE screen) {
  return std::make_unique<HeadlessBackend>(screen);
}

}  // namespace platform::winsys

namespace platform {

std::unique_ptr<WindowSystem> MakeHeadlessWindowSystem(SIZE screen) {
  return std::make_unique<winsys::CoreWindowSystem>(winsys::MakeHeadlessBackend(screen));
}

}  // namespace platform
