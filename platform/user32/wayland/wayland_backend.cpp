#include "platform/user32/wayland/wayland_backend.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel32/debug_output.h"
#include "platform/user32/core/window_core.h"
#include "platform/user32/window.h"

namespace platform::wayland {
namespace {

class WaylandBackend final : public winsys::WindowBackend {
 public:
  WaylandBackend(std::unique_ptr<Compositor> compositor,
                 std::unique_ptr<winsys::WindowBackend> beneath)
      : beneath_(std::move(beneath)) {
    Adopt(std::move(compositor));
  }

  std::string_view Kind() const override { return "wayland"; }
  bool NeedsThreadLink() const override { return beneath_->NeedsThreadLink(); }
  std::unique_ptr<winsys::BackendThread> AttachThread(std::function<void()> wake) override {
    return beneath_->AttachThread(std::move(wake));
  }

  HWND CreateTopLevel(winsys::BackendThread* thread, const WindowCreation& creation) override {
    const HWND window = beneath_->CreateTopLevel(thread, creation);
    if (window != HWND{}) {
      std::lock_guard lock(mutex_);
      windows_[window] = Record{GetCurrentThreadId(), (creation.ex_style & WS_EX_LAYERED) != 0};
    }
    return window;
  }
  void DestroyTopLevel(HWND window) override {
    bool layered = false;
    {
      std::lock_guard lock(mutex_);
      const auto it = windows_.find(window);
      if (it != windows_.end()) {
        layered = it->second.layered;
        windows_.erase(it);
      }
    }
    if (layered) {
      Live()->Forget(window);
    }
    beneath_->DestroyTopLevel(window);
  }
  void ApplyStyles(HWND window, DWORD style, DWORD ex_style, bool visible) override {
    const bool layered = (ex_style & WS_EX_LAYERED) != 0;
    bool was_layered = false;
    {
      std::lock_guard lock(mutex_);
      Record& record = windows_[window];
      was_layered = record.layered;
      record.layered = layered;
    }
    if (layered) {
      // A layered window never appears beneath: it is the compositor's overlay.
      if (!was_layered) {
        beneath_->SetVisible(window, false, ex_style);
      }
      beneath_->ApplyStyles(window, style, ex_style, false);
      SetVisible(window, visible, ex_style);
      return;
    }
    if (was_layered) {
      Live()->Forget(window);
    }
    beneath_->ApplyStyles(window, style, ex_style, visible);
  }
  void SetVisible(HWND window, bool visible, DWORD ex_style) override {
    if (!(ex_style & WS_EX_LAYERED)) {
      beneath_->SetVisible(window, visible, ex_style);
      return;
    }
    if (visible) {
      Live()->Show(window);
    } else {
      Live()->Hide(window);
    }
  }
  void SetBounds(HWND window, const RECT& rect) override { beneath_->SetBounds(window, rect); }
  void SetCaption(HWND window, std::wstring_view caption) override {
    beneath_->SetCaption(window, caption);
  }

  HWND FindForeign(winsys::BackendThread* thread, const wchar_t* class_name,
                   const wchar_t* caption) override {
    return beneath_->FindForeign(thread, class_name, caption);
  }
  bool PostForeign(winsys::BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                   LPARAM lparam) override {
    return beneath_->PostForeign(thread, window, message, wparam, lparam);
  }
  bool SendForeign(winsys::BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                   LPARAM lparam, std::shared_ptr<winsys::SendCompletion> completion) override {
    return beneath_->SendForeign(thread, window, message, wparam, lparam, std::move(completion));
  }

  SIZE PrimaryMonitorSize(winsys::BackendThread* thread) override {
    const SIZE size = Live()->OutputSize();
    return size.cx > 0 && size.cy > 0 ? size : beneath_->PrimaryMonitorSize(thread);
  }

  std::optional<bool> Present(HWND window, int width, int height, const FillRows& fill) {
    {
      std::lock_guard lock(mutex_);
      const auto it = windows_.find(window);
      if (it == windows_.end() || !it->second.layered) {
        return std::nullopt;
      }
    }
    return Live()->Present(window, width, height, fill);
  }

 private:
  struct Record {
    DWORD owner_thread = 0;
    bool layered = false;
  };

  void Adopt(std::shared_ptr<Compositor> compositor) {
    // When the compositor goes away the session is over: every thread with windows is asked to
    // leave its message loop, so that the program ends in order.
    compositor->SetGoneHandler([this] {
      std::vector<DWORD> threads;
      {
        std::lock_guard lock(mutex_);
        for (const auto& [window, record] : windows_) {
          threads.push_back(record.owner_thread);
        }
      }
      for (const DWORD thread : threads) {
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
      }
    });
    std::lock_guard lock(mutex_);
    compositor_ = std::move(compositor);
  }

  // The connection in use; one the compositor refused a request on is replaced by a new one,
  // so that the next display tries again.
  std::shared_ptr<Compositor> Live() {
    std::shared_ptr<Compositor> current;
    {
      std::lock_guard lock(mutex_);
      current = compositor_;
    }
    if (current->state() != Compositor::State::kRefused) {
      return current;
    }
    std::shared_ptr<Compositor> fresh = Compositor::Connect(nullptr);
    if (!fresh || !fresh->OffersLayerShell()) {
      return current;
    }
    Adopt(fresh);
    return fresh;
  }

  const std::unique_ptr<winsys::WindowBackend> beneath_;
  std::mutex mutex_;
  std::map<HWND, Record> windows_;
  // Last, so that it goes first: its thread may still call the handler above.
  std::shared_ptr<Compositor> compositor_;
};

}  // namespace

std::unique_ptr<winsys::WindowBackend> MakeWaylandBackend(
    std::unique_ptr<Compositor> compositor, std::unique_ptr<winsys::WindowBackend> beneath) {
  return std::make_unique<WaylandBackend>(std::move(compositor), std::move(beneath));
}

std::optional<bool> ShowWindowImage(HWND window, int width, int height, const FillRows& fill) {
  auto* core = dynamic_cast<winsys::CoreWindowSystem*>(&CurrentWindowSystem());
  auto* backend = core ? dynamic_cast<WaylandBackend*>(&core->backend()) : nullptr;
  if (!backend) {
    return std::nullopt;
  }
  return backend->Present(window, width, height, fill);
}

}  // namespace platform::wayland
