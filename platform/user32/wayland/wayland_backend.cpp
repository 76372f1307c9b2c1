/*
 * Puts layered windows on a Wayland compositor's layer shell, while every other window and all
 * messaging between programs go to a backend beneath. WaylandBackend records each top-level
 * window's layered flag in windows_, routes showing, hiding and images of layered windows to the
 * live Compositor, and forwards the rest to beneath_, unwrapping each thread's WaylandLink to the
 * link beneath. A shared gone flag and the stored wake callbacks let the compositor's gone handler
 * wake every attached thread, and each link then reports the display lost once. A connection the
 * compositor refused is replaced on next use by Live.
 */
#include "platform/user32/wayland/wayland_backend.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel32/debug_output.h"
#include "platform/user32/core/window_core.h"
#include "platform/user32/window.h"

namespace platform::wayland {
namespace {

// A thread's link: the link of the window system beneath (if it has links), and the news that
// the compositor went away, told once, so that the thread's session ends as when an X display
// is lost.
class WaylandLink final : public winsys::BackendThread {
 public:
  WaylandLink(std::unique_ptr<winsys::BackendThread> beneath,
              std::shared_ptr<std::atomic<bool>> gone)
      : beneath_(std::move(beneath)), gone_(std::move(gone)) {}
  // Without a link beneath there is no descriptor to wait on; the thread is reached only through
  // its wake callback.
  int WaitFd() const override { return beneath_ ? beneath_->WaitFd() : -1; }
  void Pump(winsys::BackendEvents& events) override {
    if (beneath_) {
      beneath_->Pump(events);
    }
    // told_ is per link, so each thread hears of the loss exactly once, in the same events as the
    // beneath pump.
    if (!told_ && gone_->load()) {
      told_ = true;
      events.lost = true;
    }
  }
  winsys::BackendThread* beneath() const { return beneath_.get(); }

 private:
  const std::unique_ptr<winsys::BackendThread> beneath_;
  const std::shared_ptr<std::atomic<bool>> gone_;
  bool told_ = false;
};

winsys::BackendThread* Beneath(winsys::BackendThread* thread) {
  // Every thread given to this backend must be a WaylandLink made by its AttachThread, or this
  // cast is wrong.
  return thread ? static_cast<WaylandLink*>(thread)->beneath() : nullptr;
}

class WaylandBackend final : public winsys::WindowBackend {
 public:
  WaylandBackend(std::unique_ptr<Compositor> compositor,
                 std::unique_ptr<winsys::WindowBackend> beneath)
      : beneath_(std::move(beneath)) {
    Adopt(std::move(compositor));
  }

  std::string_view Kind() const override { return "wayland"; }
  // Every thread has a link, to hear that the compositor went away.
  bool NeedsThreadLink() const override { return true; }
  // A failed link beneath fails the whole attach; otherwise the wake is kept so the gone handler
  // can reach this thread.
  std::unique_ptr<winsys::BackendThread> AttachThread(std::function<void()> wake) override {
    std::unique_ptr<winsys::BackendThread> beneath;
    if (beneath_->NeedsThreadLink()) {
      beneath = beneath_->AttachThread(wake);
      if (!beneath) {
        return nullptr;
      }
    }
    {
      std::lock_guard lock(mutex_);
      wakes_.push_back(std::move(wake));
    }
    return std::make_unique<WaylandLink>(std::move(beneath), gone_);
  }

  HWND CreateTopLevel(winsys::BackendThread* thread, const WindowCreation& creation) override {
    const HWND window = beneath_->CreateTopLevel(Beneath(thread), creation);
    if (window != HWND{}) {
      std::lock_guard lock(mutex_);
      windows_[window] = Record{(creation.ex_style & WS_EX_LAYERED) != 0};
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
    // Forget runs outside mutex_ because Live takes that lock itself.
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
      // operator[] creates a not-layered record for a window not yet known.
      Record& record = windows_[window];
      was_layered = record.layered;
      record.layered = layered;
    }
    // On turning layered, the window is hidden beneath once, styled there as invisible, and shown
    // or hidden by the compositor; on turning back, the compositor forgets it and the backend
    // beneath shows it.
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
    // Decides by the ex_style passed in, not by the record in windows_.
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
    return beneath_->FindForeign(Beneath(thread), class_name, caption);
  }
  bool PostForeign(winsys::BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                   LPARAM lparam) override {
    return beneath_->PostForeign(Beneath(thread), window, message, wparam, lparam);
  }
  bool SendForeign(winsys::BackendThread* thread, HWND window, UINT message, WPARAM wparam,
                   LPARAM lparam, std::shared_ptr<winsys::SendCompletion> completion) override {
    return beneath_->SendForeign(Beneath(thread), window, message, wparam, lparam,
                                 std::move(completion));
  }

  SIZE PrimaryMonitorSize(winsys::BackendThread* thread) override {
    const SIZE size = Live()->OutputSize();
    // Until the compositor reports an output, zero sizes fall back to the backend beneath.
    return size.cx > 0 && size.cy > 0 ? size : beneath_->PrimaryMonitorSize(Beneath(thread));
  }

  int RefreshRate(winsys::BackendThread* thread) override {
    const int rate = Live()->OutputRefreshRate();
    return rate > 0 ? rate : beneath_->RefreshRate(Beneath(thread));
  }

  winsys::WindowBackend* beneath() override { return beneath_.get(); }

  // nullopt for an unknown or non-layered window lets the caller draw another way.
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
    bool layered = false;
  };

  // The handler copies the wakes under the lock and calls them outside it, so a wake that reaches
  // back into the backend cannot deadlock on mutex_.
  void Adopt(std::shared_ptr<Compositor> compositor) {
    // When the compositor goes away the session is over: every thread's link tells it, so that
    // its session ends and the program ends in order, as when an X display is lost.
    compositor->SetGoneHandler([this] {
      gone_->store(true);
      std::vector<std::function<void()>> wakes;
      {
        std::lock_guard lock(mutex_);
        wakes = wakes_;
      }
      for (const auto& wake : wakes) {
        wake();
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
    // Only a refused connection is replaced; if reconnecting fails or the new one lacks layer
    // shell, the refused one is kept and the next call tries again.
    if (current->state() != Compositor::State::kRefused) {
      return current;
    }
    std::shared_ptr<Compositor> fresh = Compositor::Connect(nullptr);
    if (!fresh || !fresh->OffersLayerShell()) {
      return current;
    }
    // Adopt puts the gone handler on the new connection and makes it compositor_.
    Adopt(fresh);
    return fresh;
  }

  const std::unique_ptr<winsys::WindowBackend> beneath_;
  // Shared with every link, which reads it in Pump.
  const std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex mutex_;
  std::map<HWND, Record> windows_;
  std::vector<std::function<void()>> wakes_;
  // Last, so that it goes first: its thread may still call the handler above.
  std::shared_ptr<Compositor> compositor_;
};

}  // namespace

std::unique_ptr<winsys::WindowBackend> MakeWaylandBackend(
    std::unique_ptr<Compositor> compositor, std::unique_ptr<winsys::WindowBackend> beneath) {
  return std::make_unique<WaylandBackend>(std::move(compositor), std::move(beneath));
}

std::optional<bool> ShowWindowImage(HWND window, int width, int height, const FillRows& fill) {
  // nullopt unless the current window system is a CoreWindowSystem whose backend is this Wayland
  // backend.
  auto* core = dynamic_cast<winsys::CoreWindowSystem*>(&CurrentWindowSystem());
  auto* backend = core ? dynamic_cast<WaylandBackend*>(&core->backend()) : nullptr;
  if (!backend) {
    return std::nullopt;
  }
  return backend->Present(window, width, height, fill);
}

}  // namespace platform::wayland
