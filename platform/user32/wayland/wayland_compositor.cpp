/*
 * Keeps one connection to a Wayland compositor and draws each layered window's image on an
 * overlay-layer surface. Connect binds the globals and then starts a reader thread, which
 * dispatches events until the stop pipe wakes it or the connection fails. All state lives in Impl
 * behind one mutex. The event handlers run on the reader thread, set flags and notify the
 * condition variable. Show and Present run on the callers' threads and wait on that variable with
 * time limits. Each HWND has an Overlay holding its surface role, up to three reusable shm buffers
 * and the last image; Commit creates the role lazily, and Hide drops the role but keeps the
 * buffers.
 */
#include "platform/user32/wayland/wayland_compositor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/linux/unique_fd.h"
#include "platform/kernel32/debug_output.h"
#include "skyramp_layer_shell_client.h"

namespace platform::wayland {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kOverlayLayer = 3;  // zwlr_layer_shell_v1's "overlay"
constexpr std::uint32_t kNoKeyboard = 0;    // keyboard interactivity "none"
constexpr std::uint32_t kCentred = 0;       // no anchor: centred on the output
// How long a new surface may wait for the compositor's first configure, and a frame for the
// previous frame's callback (a surface the compositor does not show gets none).
constexpr auto kConfigureLimit = 3s;
constexpr auto kFrameLimit = 100ms;
// At most this many buffers per overlay: one shown, one being drawn, one the compositor may
// still be reading.
constexpr std::size_t kMaxBuffers = 3;

void Debug(const char* text) {
  OutputDebugStringA(text);
}

// One shared-memory buffer of premultiplied ARGB8888 (blue, green, red, alpha bytes).
struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;
  int width = 0;
  int height = 0;
  bool busy = false;  // attached and not yet released by the compositor

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Closing the memfd after FreeBuffer does not free the memory: the mapping keeps it alive until
  // the munmap here.
  ~Buffer() {
    if (buffer) {
      wl_buffer_destroy(buffer);
    }
    if (pixels) {
      munmap(pixels, bytes);
    }
  }
};

// Kept per HWND in Impl::overlays. surface and layer are set and cleared together by CreateRole
// and DestroyRole. buffers outlive a role, and last is either null or points into buffers.
struct Overlay {
  bool visible = false;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  int width = 0;  // the size the layer surface was given
  int height = 0;
  bool configured = false;
  bool closed = false;
  // The frame callback of the latest commit; null once it fires or the role is destroyed, which
  // lets Present go ahead.
  wl_callback* frame = nullptr;
  std::vector<std::unique_ptr<Buffer>> buffers;
  Buffer* last = nullptr;  // the last image presented
};

}  // namespace

// Shared by the reader thread, which runs the event handlers below, and the callers of Compositor;
// mutex guards overlays, state, the output fields and gone.
struct Compositor::Impl {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  // Only the first wl_output advertised is bound; later outputs are ignored by Global.
  wl_output* output = nullptr;

  mutable std::mutex mutex;
  std::condition_variable changed;
  SIZE output_size{};
  int output_refresh = 0;  // Hz
  State state = State::kOpen;
  std::function<void()> gone;
  std::map<HWND, Overlay> overlays;

  // A self-pipe: the destructor writes a byte to stop_write so Read's poll wakes and returns.
  UniqueFd stop_read;
  UniqueFd stop_write;
  std::thread reader;

  // The reader thread is joined first, so no event handler can touch an overlay while roles,
  // buffers and globals are destroyed, and the display is disconnected last.
  ~Impl() {
    if (reader.joinable()) {
      const char byte = 0;
      [[maybe_unused]] const auto written = write(stop_write.get(), &byte, 1);
      reader.join();
    }
    {
      std::lock_guard lock(mutex);
      for (auto& [window, overlay] : overlays) {
        DestroyRole(overlay);
      }
      overlays.clear();
    }
    if (output) {
      wl_output_destroy(output);
    }
    if (layer_shell) {
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layer_shell));
    }
    if (shm) {
      wl_shm_destroy(shm);
    }
    if (compositor) {
      wl_compositor_destroy(compositor);
    }
    if (registry) {
      wl_registry_destroy(registry);
    }
    if (display) {
      wl_display_disconnect(display);
    }
  }

  // The connection's thread: reads and dispatches events until stopped or the connection ends.
  void Read() {
    // prepare_read fails while events are already queued, so those are dispatched before this
    // thread may block reading the socket.
    for (;;) {
      while (wl_display_prepare_read(display) != 0) {
        wl_display_dispatch_pending(display);
      }
      // Requests made by other threads may sit in the send buffer; flushing before the poll makes
      // sure they go out.
      wl_display_flush(display);
      pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
      // On EINTR both revents stay 0 from the initialiser, so the read is cancelled and the loop
      // goes round again.
      if (poll(fds, 2, -1) < 0 && errno != EINTR) {
        wl_display_cancel_read(display);
        break;
      }
      // A deliberate stop returns without Ended, so neither state nor the gone handler changes
      // during destruction.
      if (fds[1].revents) {
        wl_display_cancel_read(display);
        return;
      }
      if (fds[0].revents) {
        wl_display_read_events(display);
      } else {
        wl_display_cancel_read(display);
      }
      if (wl_display_dispatch_pending(display) < 0 || wl_display_get_error(display) != 0) {
        break;
      }
    }
    Ended();
  }

  // EPROTO means a protocol error, giving kRefused with no handler call. Any other end gives kGone
  // and calls gone outside the lock, because the handler may call back into Compositor, whose
  // methods take this non-recursive mutex.
  void Ended() {
    const int error = wl_display_get_error(display);
    std::function<void()> call;
    {
      std::lock_guard lock(mutex);
      if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        char line[192];
        std::snprintf(line, sizeof line,
                      "window system: the Wayland compositor refused a request of %s (error %u); "
                      "the next display connects again",
                      interface ? interface->name : "the display", code);
        Debug(line);
        state = State::kRefused;
      } else {
        Debug("window system: the Wayland compositor went away");
        state = State::kGone;
        call = gone;
      }
    }
    // Wakes callers waiting in CreateRole or Present; their predicates check state and give up.
    changed.notify_all();
    if (call) {
      call();
    }
  }

  // A linear search; the caller holds the mutex. After DestroyRole has cleared overlay.layer it
  // returns null, so late events for that surface are dropped.
  Overlay* FindBySurface(zwlr_layer_surface_v1* layer) {
    for (auto& [window, overlay] : overlays) {
      if (overlay.layer == layer) {
        return &overlay;
      }
    }
    return nullptr;
  }

  // Removes the overlay's surface from the screen; its buffers stay for the next showing.
  void DestroyRole(Overlay& overlay) {
    if (overlay.frame) {
      wl_callback_destroy(overlay.frame);
      overlay.frame = nullptr;
    }
    if (overlay.layer) {
      zwlr_layer_surface_v1_destroy(overlay.layer);
      overlay.layer = nullptr;
    }
    if (overlay.surface) {
      wl_surface_destroy(overlay.surface);
      overlay.surface = nullptr;
    }
    // A destroyed surface no longer reads its buffers.
    for (auto& buffer : overlay.buffers) {
      buffer->busy = false;
    }
    overlay.configured = false;
    overlay.closed = false;
    wl_display_flush(display);
  }

  // Gives the overlay a layer surface of width x height and waits for its first configure.
  bool CreateRole(std::unique_lock<std::mutex>& lock, Overlay& overlay, int width, int height);
  // Shows the overlay's last image.
  bool Commit(std::unique_lock<std::mutex>& lock, Overlay& overlay);
  // A buffer of the size that the compositor does not hold; null when none can be made.
  Buffer* FreeBuffer(Overlay& overlay, int width, int height);
};

namespace {

// Declared ahead because kRegistryListener needs it before its body, which in turn needs
// kOutputListener.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version);
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener{Global, GlobalRemove};

void OutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t) {}
// Only the current mode counts, and the refresh in mHz is rounded to whole Hz: 59940 gives (59940
// + 500) / 1000 = 60. A refresh of zero or less is stored as 0.
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t refresh_mhz) {
  auto* impl = static_cast<Compositor::Impl*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    std::lock_guard lock(impl->mutex);
    impl->output_size = SIZE{width, height};
    impl->output_refresh = refresh_mhz > 0 ? (refresh_mhz + 500) / 1000 : 0;
  }
}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, std::int32_t) {}
// The last two events (name, description) are never sent, since Global binds the output at version
// 2 at most.
const wl_output_listener kOutputListener{OutputGeometry, OutputMode, OutputDone,
                                         OutputScale,    nullptr,    nullptr};

// Runs on the caller's thread during Connect's round trips and on the reader thread later. Each
// interface is bound once, at the lower of the advertised and wanted version: an output advertised
// at 4 is bound at 2.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto* impl = static_cast<Compositor::Impl*>(data);
  std::lock_guard lock(impl->mutex);
  const auto bind = [&](const wl_interface* kind, std::uint32_t wanted) {
    return wl_registry_bind(registry, name, kind, std::min(version, wanted));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !impl->compositor) {
    impl->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 1));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !impl->shm) {
    impl->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
             !impl->layer_shell) {
    impl->layer_shell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !impl->output) {
    impl->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    wl_output_add_listener(impl->output, &kOutputListener, impl);
  }
}

// The suggested size is ignored: the surface keeps the size CreateRole asked for. The ack is sent
// before configured is set, so Commit's first attach always follows it.
void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                    std::uint32_t) {
  auto* impl = static_cast<Compositor::Impl*>(data);
  {
    std::lock_guard lock(impl->mutex);
    Overlay* overlay = impl->FindBySurface(layer);
    if (!overlay) {
      return;  // destroyed meanwhile
    }
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    overlay->configured = true;
  }
  impl->changed.notify_all();
}

// A closed surface stays closed: the next Commit destroys the role and makes a new one, and a
// waiting CreateRole gives up.
void LayerClosed(void* data, zwlr_layer_surface_v1* layer) {
  auto* impl = static_cast<Compositor::Impl*>(data);
  {
    std::lock_guard lock(impl->mutex);
    if (Overlay* overlay = impl->FindBySurface(layer)) {
      overlay->closed = true;
    }
  }
  impl->changed.notify_all();
}
const zwlr_layer_surface_v1_listener kLayerListener{LayerConfigure, LayerClosed};

// Only the overlay's current callback is matched; one replaced in Commit was destroyed and no
// longer fires.
void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto* impl = static_cast<Compositor::Impl*>(data);
  {
    std::lock_guard lock(impl->mutex);
    for (auto& [window, overlay] : impl->overlays) {
      if (overlay.frame == callback) {
        wl_callback_destroy(callback);
        overlay.frame = nullptr;
        break;
      }
    }
  }
  impl->changed.notify_all();
}
const wl_callback_listener kFrameListener{FrameDone};

// Searches every overlay for the buffer; marking it free wakes a Present waiting for one.
void BufferRelease(void* data, wl_buffer* released) {
  auto* impl = static_cast<Compositor::Impl*>(data);
  {
    std::lock_guard lock(impl->mutex);
    for (auto& [window, overlay] : impl->overlays) {
      for (auto& buffer : overlay.buffers) {
        if (buffer->buffer == released) {
          buffer->busy = false;
        }
      }
    }
  }
  impl->changed.notify_all();
}
const wl_buffer_listener kBufferListener{BufferRelease};

}  // namespace

// Called with the lock held; wait_for releases it so the reader thread can run LayerConfigure. The
// first commit has no buffer, which asks the compositor for the first configure. On failure the
// role is destroyed, so the next Commit tries again.
bool Compositor::Impl::CreateRole(std::unique_lock<std::mutex>& lock, Overlay& overlay, int width,
                                  int height) {
  overlay.surface = wl_compositor_create_surface(compositor);
  // An empty input region: the pointer passes through to what lies beneath.
  wl_region* nothing = wl_compositor_create_region(compositor);
  wl_surface_set_input_region(overlay.surface, nothing);
  wl_region_destroy(nothing);
  // A null output lets the compositor choose.
  overlay.layer = zwlr_layer_shell_v1_get_layer_surface(layer_shell, overlay.surface, nullptr,
                                                        kOverlayLayer, "skyramp");
  zwlr_layer_surface_v1_add_listener(overlay.layer, &kLayerListener, this);
  zwlr_layer_surface_v1_set_size(overlay.layer, static_cast<std::uint32_t>(width),
                                 static_cast<std::uint32_t>(height));
  zwlr_layer_surface_v1_set_anchor(overlay.layer, kCentred);
  zwlr_layer_surface_v1_set_keyboard_interactivity(overlay.layer, kNoKeyboard);
  overlay.width = width;
  overlay.height = height;
  overlay.configured = false;
  overlay.closed = false;
  wl_surface_commit(overlay.surface);
  wl_display_flush(display);
  changed.wait_for(lock, kConfigureLimit,
                   [&] { return overlay.configured || overlay.closed || state != State::kOpen; });
  if (overlay.configured && !overlay.closed && state == State::kOpen) {
    return true;
  }
  Debug(overlay.closed
            ? "window system: the Wayland compositor closed the overlay's surface"
            : "window system: the Wayland compositor did not take the overlay's surface");
  DestroyRole(overlay);
  return false;
}

// The caller holds the lock and the overlay is visible. A role is rebuilt when closed or of
// another size, since set_size is only sent at creation: an 800x600 surface given a 1024x768 image
// is destroyed and made again at 1024x768.
bool Compositor::Impl::Commit(std::unique_lock<std::mutex>& lock, Overlay& overlay) {
  Buffer* buffer = overlay.last;
  if (!buffer) {
    return true;  // nothing to show yet
  }
  if (overlay.layer &&
      (overlay.closed || overlay.width != buffer->width || overlay.height != buffer->height)) {
    DestroyRole(overlay);
  }
  if (!overlay.layer && !CreateRole(lock, overlay, buffer->width, buffer->height)) {
    return false;
  }
  // Catches a connection that ended while an existing role was kept.
  if (state != State::kOpen) {
    return false;
  }
  wl_surface_attach(overlay.surface, buffer->buffer, 0, 0);
  wl_surface_damage(overlay.surface, 0, 0, buffer->width, buffer->height);
  // Only the newest frame is tracked; an older pending callback is dropped.
  if (overlay.frame) {
    wl_callback_destroy(overlay.frame);
  }
  overlay.frame = wl_surface_frame(overlay.surface);
  wl_callback_add_listener(overlay.frame, &kFrameListener, this);
  // Stays busy until BufferRelease or DestroyRole clears it, so FreeBuffer will not hand it out
  // for drawing meanwhile.
  buffer->busy = true;
  wl_surface_commit(overlay.surface);
  wl_display_flush(display);
  return true;
}

// Stale buffers the compositor still reads stay until released and count toward kMaxBuffers, but
// last is cleared at once so no old-size image is committed. Size example: 640x480 gives stride
// 2560 and 1,228,800 bytes.
Buffer* Compositor::Impl::FreeBuffer(Overlay& overlay, int width, int height) {
  // Buffers of another size are no longer of use.
  std::erase_if(overlay.buffers, [&](const std::unique_ptr<Buffer>& buffer) {
    const bool stale = buffer->width != width || buffer->height != height;
    if (stale && overlay.last == buffer.get()) {
      overlay.last = nullptr;
    }
    return stale && !buffer->busy;
  });
  for (auto& buffer : overlay.buffers) {
    if (!buffer->busy && buffer->width == width && buffer->height == height) {
      return buffer.get();
    }
  }
  if (overlay.buffers.size() >= kMaxBuffers) {
    return nullptr;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  UniqueFd memory(memfd_create("skyramp-overlay", MFD_CLOEXEC));
  if (memory.get() < 0 || ftruncate(memory.get(), static_cast<off_t>(bytes)) != 0) {
    return nullptr;
  }
  void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
  if (mapping == MAP_FAILED) {
    return nullptr;
  }
  auto buffer = std::make_unique<Buffer>();
  buffer->pixels = static_cast<std::uint8_t*>(mapping);
  buffer->bytes = bytes;
  buffer->width = width;
  buffer->height = height;
  wl_shm_pool* pool = wl_shm_create_pool(shm, memory.get(), static_cast<std::int32_t>(bytes));
  buffer->buffer = wl_shm_pool_create_buffer(
      pool, 0, width, height, static_cast<std::int32_t>(stride), WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the pool's memory, so the pool goes at once and the memfd closes when this
  // function returns.
  wl_shm_pool_destroy(pool);
  wl_buffer_add_listener(buffer->buffer, &kBufferListener, this);
  overlay.buffers.push_back(std::move(buffer));
  return overlay.buffers.back().get();
}

Compositor::Compositor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Compositor::~Compositor() = default;

// Both round trips dispatch on this thread, before the reader starts. A missing compositor or shm
// fails the connection; layer shell is optional. The raw pointer stays valid because ~Impl joins
// the thread.
std::unique_ptr<Compositor> Compositor::Connect(const char* name) {
  auto impl = std::make_unique<Impl>();
  impl->display = wl_display_connect(name);
  if (!impl->display) {
    return nullptr;
  }
  impl->registry = wl_display_get_registry(impl->display);
  wl_registry_add_listener(impl->registry, &kRegistryListener, impl.get());
  // The first round trip lists the globals, the second brings the output's mode.
  if (wl_display_roundtrip(impl->display) < 0 || wl_display_roundtrip(impl->display) < 0 ||
      !impl->compositor || !impl->shm) {
    return nullptr;
  }
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return nullptr;
  }
  impl->stop_read.reset(pipe_ends[0]);
  impl->stop_write.reset(pipe_ends[1]);
  Impl* raw = impl.get();
  impl->reader = std::thread([raw] { raw->Read(); });
  return std::unique_ptr<Compositor>(new Compositor(std::move(impl)));
}

bool Compositor::OffersLayerShell() const {
  return impl_->layer_shell != nullptr;
}

SIZE Compositor::OutputSize() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->output_size;
}

int Compositor::OutputRefreshRate() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->output_refresh;
}

Compositor::State Compositor::state() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state;
}

void Compositor::SetGoneHandler(std::function<void()> gone) {
  std::lock_guard lock(impl_->mutex);
  impl_->gone = std::move(gone);
}

// Makes an entry for an unknown window. Commit returns true when no image is stored yet, and
// visible stays set even when the connection is over.
bool Compositor::Show(HWND window) {
  std::unique_lock lock(impl_->mutex);
  Overlay& overlay = impl_->overlays[window];
  overlay.visible = true;
  return impl_->state == State::kOpen && impl_->Commit(lock, overlay);
}

// Buffers and last are kept, so a later Show puts the same image back without a Present.
void Compositor::Hide(HWND window) {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->overlays.find(window);
  if (it != impl_->overlays.end()) {
    it->second.visible = false;
    impl_->DestroyRole(it->second);
  }
}

// Returns false without layer shell. Each wait ends after kFrameLimit even if nothing arrives: a
// surface the compositor does not show gets no frame callback, and drawing goes on anyway.
bool Compositor::Present(HWND window, int width, int height, const FillRows& fill) {
  std::unique_lock lock(impl_->mutex);
  if (impl_->state != State::kOpen || !impl_->layer_shell) {
    return false;
  }
  Overlay& overlay = impl_->overlays[window];
  // Frames follow the compositor's pace: the previous one has been shown first.
  if (overlay.frame) {
    impl_->changed.wait_for(lock, kFrameLimit,
                            [&] { return !overlay.frame || impl_->state != State::kOpen; });
  }
  Buffer* buffer = impl_->FreeBuffer(overlay, width, height);
  if (!buffer) {
    // Every buffer is still read by the compositor: it releases one soon.
    impl_->changed.wait_for(lock, kFrameLimit, [&] {
      return (buffer = impl_->FreeBuffer(overlay, width, height)) != nullptr ||
             impl_->state != State::kOpen;
    });
  }
  if (!buffer) {
    Debug("window system: no buffer for the overlay's image");
    return false;
  }
  // The stride handed to fill matches the one given to wl_shm_pool_create_buffer.
  fill(buffer->pixels, static_cast<std::size_t>(width) * 4);
  overlay.last = buffer;
  // A hidden overlay only keeps the image in last, for Show.
  return !overlay.visible || impl_->Commit(lock, overlay);
}

// The role is destroyed before the erase, whose unique_ptrs then unmap and destroy the buffers.
void Compositor::Forget(HWND window) {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->overlays.find(window);
  if (it != impl_->overlays.end()) {
    impl_->DestroyRole(it->second);
    impl_->overlays.erase(it);
  }
}

}  // namespace platform::wayland
