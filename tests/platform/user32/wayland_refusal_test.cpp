// The Wayland window system against a compositor of the test's own (libwayland-server, with
// the layer shell described in platform/user32/wayland/layer_shell.xml) that refuses the first
// overlay surface with a protocol error: the frame fails with a debugger line, and the next
// display connects again and shows the overlay with the requests the layer shell expects
// (overlay layer, centred, no keyboard, an empty input region).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/gdi32/gdi.h"
#include "platform/testing/headless_window_system.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/user32/layered_window.h"
#include "platform/user32/window.h"
#include "skyramp_layer_shell_server.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// What the compositor saw.
struct Seen {
  // Each counter is written on the compositor thread and read by the test thread, so all are
  // atomic; -1 marks a value no request has set yet, and layer_surfaces counts every layer-surface
  // request, the refused one included.
  std::atomic<int> layer_surfaces{0};
  std::atomic<int> layer{-1};
  std::atomic<int> anchor{-1};
  std::atomic<int> keyboard{-1};
  std::atomic<int> width{0};
  std::atomic<int> region_rectangles{0};
  std::atomic<bool> input_region_set{false};
  std::atomic<int> buffers_committed{0};
};

// Only for resources whose user data is the shared Seen (compositor, region, layer shell, layer
// surface); surfaces carry a SurfaceState instead.
Seen* SeenOf(wl_resource* resource) {
  return static_cast<Seen*>(wl_resource_get_user_data(resource));
}

void Destroy(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}

// A surface remembers whether a buffer is attached; a commit with one counts and releases it.
struct SurfaceState {
  Seen* seen;
  // The buffer from the latest attach, waiting for a commit; null when none is pending.
  wl_resource* buffer = nullptr;
};

// Captureless lambdas convert to the plain function pointers the interface table holds; requests
// left as empty lambdas are accepted and ignored.
struct wl_surface_interface SurfaceImplementation() {
  struct wl_surface_interface impl {};
  impl.destroy = Destroy;
  impl.attach = [](wl_client*, wl_resource* surface, wl_resource* buffer, std::int32_t,
                   std::int32_t) {
    static_cast<SurfaceState*>(wl_resource_get_user_data(surface))->buffer = buffer;
  };
  impl.damage = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) {};
  // The done event goes out at once, so the client never waits on frame pacing; the callback
  // resource is single-use and is destroyed right after.
  impl.frame = [](wl_client* client, wl_resource*, std::uint32_t id) {
    wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    wl_callback_send_done(callback, 0);
    wl_resource_destroy(callback);
  };
  impl.set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {};
  impl.set_input_region = [](wl_client*, wl_resource* surface, wl_resource* region) {
    auto* state = static_cast<SurfaceState*>(wl_resource_get_user_data(surface));
    // A null region resets input to the whole surface, so only a non-null region counts as set.
    state->seen->input_region_set = region != nullptr;
  };
  // Only a commit with an attached buffer counts; the release is sent at once so the client may
  // reuse the buffer, and clearing it keeps later commits without a new attach from counting
  // again.
  impl.commit = [](wl_client*, wl_resource* surface) {
    auto* state = static_cast<SurfaceState*>(wl_resource_get_user_data(surface));
    if (state->buffer) {
      ++state->seen->buffers_committed;
      wl_buffer_send_release(state->buffer);
      state->buffer = nullptr;
    }
  };
  impl.set_buffer_transform = [](wl_client*, wl_resource*, std::int32_t) {};
  impl.set_buffer_scale = [](wl_client*, wl_resource*, std::int32_t) {};
  impl.damage_buffer = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t) {};
  return impl;
}
// Built once at static initialization, because resources keep a pointer to their implementation
// table for as long as they live.
const struct wl_surface_interface kSurface = SurfaceImplementation();

struct wl_region_interface RegionImplementation() {
  struct wl_region_interface impl {};
  impl.destroy = Destroy;
  impl.add = [](wl_client*, wl_resource* region, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t) { ++SeenOf(region)->region_rectangles; };
  impl.subtract = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) {};
  return impl;
}
const struct wl_region_interface kRegion = RegionImplementation();

const struct wl_compositor_interface kCompositor {
  // The first entry answers create_surface, at the compositor's bound version; each surface owns a
  // new SurfaceState, freed by the destructor when the resource goes away.
  [](wl_client* client, wl_resource* compositor, std::uint32_t id) {
    wl_resource* surface =
        wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(compositor), id);
    wl_resource_set_implementation(
        surface, &kSurface, new SurfaceState{SeenOf(compositor)},
        [](wl_resource* r) { delete static_cast<SurfaceState*>(wl_resource_get_user_data(r)); });
  },
      [](wl_client* client, wl_resource* compositor, std::uint32_t id) {
        wl_resource* region = wl_resource_create(client, &wl_region_interface, 1, id);
        wl_resource_set_implementation(region, &kRegion, SeenOf(compositor), nullptr);
      }
};

struct zwlr_layer_surface_v1_interface LayerSurfaceImplementation() {
  struct zwlr_layer_surface_v1_interface impl {};
  // Only the width is kept; the test checks it against the 8-pixel window.
  impl.set_size = [](wl_client*, wl_resource* layer, std::uint32_t width, std::uint32_t) {
    SeenOf(layer)->width = static_cast<int>(width);
  };
  impl.set_anchor = [](wl_client*, wl_resource* layer, std::uint32_t anchor) {
    SeenOf(layer)->anchor = static_cast<int>(anchor);
  };
  impl.set_exclusive_zone = [](wl_client*, wl_resource*, std::int32_t) {};
  impl.set_margin = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t) {};
  impl.set_keyboard_interactivity = [](wl_client*, wl_resource* layer, std::uint32_t keyboard) {
    SeenOf(layer)->keyboard = static_cast<int>(keyboard);
  };
  impl.get_popup = [](wl_client*, wl_resource*, std::uint32_t) {};
  impl.ack_configure = [](wl_client*, wl_resource*, std::uint32_t) {};
  impl.destroy = Destroy;
  return impl;
}
const struct zwlr_layer_surface_v1_interface kLayerSurface = LayerSurfaceImplementation();

// The first layer surface asked for is refused with a protocol error (which ends that client's
// connection); later ones are configured at once.
const struct zwlr_layer_shell_v1_interface kLayerShell {
  // Answers get_layer_surface; the output, surface and namespace arguments are ignored.
  [](wl_client* client, wl_resource* shell, std::uint32_t id, wl_resource*, wl_resource*,
     std::uint32_t layer, const char*) {
    Seen* seen = SeenOf(shell);
    // The post-increment lets the first request see 0 and be refused, yet still counted, which is
    // why the test later expects 2.
    if (seen->layer_surfaces++ == 0) {
      wl_resource_post_error(shell, 0, "refused for the test");
      return;
    }
    seen->layer = static_cast<int>(layer);
    wl_resource* surface = wl_resource_create(client, &zwlr_layer_surface_v1_interface, 1, id);
    wl_resource_set_implementation(surface, &kLayerSurface, seen, nullptr);
    // Configure with serial 1 and a zero size, which leaves the size to the client.
    zwlr_layer_surface_v1_send_configure(surface, 1, 0, 0);
  }
};

// Registers a global whose bind handler creates the resource at the version the client asked for,
// with the given implementation and Seen.
template <typename Interface>
void Bind(wl_display* display, const wl_interface* kind, int version, const Interface* impl,
          Seen* seen) {
  struct Data {
    const wl_interface* kind;
    const void* impl;
    Seen* seen;
  };
  // Lives as long as the display (the test's).
  static std::vector<std::unique_ptr<Data>> all;
  // wl_global_create keeps this pointer, so the Data must outlive the call; the static vector
  // holds every one until the program ends.
  all.push_back(std::make_unique<Data>(Data{kind, impl, seen}));
  wl_global_create(display, kind, version, all.back().get(),
                   [](wl_client* client, void* data, std::uint32_t bound, std::uint32_t id) {
                     auto* d = static_cast<Data*>(data);
                     wl_resource* resource =
                         wl_resource_create(client, d->kind, static_cast<int>(bound), id);
                     wl_resource_set_implementation(resource, d->impl, d->seen, nullptr);
                   });
}

class RefusingCompositor {
 public:
  explicit RefusingCompositor(const std::filesystem::path& socket) : display_(wl_display_create()) {
    // Shared-memory support lets the client create the wl_buffer objects that commits count.
    wl_display_init_shm(display_);
    Bind(display_, &wl_compositor_interface, 4, &kCompositor, &seen_);
    Bind(display_, &zwlr_layer_shell_v1_interface, 1, &kLayerShell, &seen_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string native = socket.string();
    std::copy(native.begin(), native.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // ok_ is true only if the socket was created, bound at the path, listening and handed to the
    // display.
    ok_ = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(fd, 8) == 0 && wl_display_add_socket_fd(display_, fd) == 0;
    // The event loop runs on its own thread so requests are served while the test thread blocks in
    // window calls.
    thread_ = std::thread([this] { wl_display_run(display_); });
  }
  ~RefusingCompositor() {
    // Terminate first so wl_display_run returns and the join can finish; clients are destroyed
    // before the display so their resource destructors, including SurfaceState deletion, run.
    wl_display_terminate(display_);
    thread_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }
  bool ok() const { return ok_; }
  Seen& seen() { return seen_; }

 private:
  Seen seen_;
  wl_display* display_;
  bool ok_ = false;
  std::thread thread_;
};

TEST(WaylandRefusal, ARefusedSurfaceFailsTheFrameAndTheNextDisplayConnectsAgain) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("skyramp-refusal-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path socket = folder / "wayland";
  {
    RefusingCompositor compositor(socket);
    ASSERT_TRUE(compositor.ok());
    testing::RecordingDebugOutput debug;
    {
      auto system = MakeWaylandWindowSystem(socket.c_str());
      ASSERT_NE(system, nullptr);
      testing::ScopedWindowSystem windows(std::move(system));
      setenv("WAYLAND_DISPLAY", socket.c_str(), 1);  // where a new connection goes

      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = 8;
      // A negative height makes the 8 by 8 DIB top-down.
      info.bmiHeader.biHeight = -8;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      void* bits = nullptr;
      const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      const HDC dc = CreateCompatibleDC(nullptr);
      SelectObject(dc, bitmap);
      const HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, L"TMainForm",
                                          L"Skyramp", WS_POPUP, 0, 0, 8, 8, HWND{}, nullptr);
      ASSERT_NE(window, HWND{});
      // Pushes the whole bitmap with per-pixel alpha at constant alpha 255; true when the update
      // succeeds.
      const auto present = [&] {
        POINT origin{0, 0};
        SIZE size{8, 8};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return UpdateLayeredWindow(window, nullptr, nullptr, &size, dc, &origin, 0, &blend,
                                   ULW_ALPHA) != FALSE;
      };

      ShowWindow(window, SW_SHOWNOACTIVATE);
      // The first overlay's layer surface is refused, so the frame fails.
      EXPECT_FALSE(present());
      bool told = false;
      for (const std::wstring& line : debug.lines()) {
        told = told || line.find(L"refused a request") != std::wstring::npos;
      }
      EXPECT_TRUE(told);
      // The refusal came before any commit, so no buffer reached the compositor.
      EXPECT_EQ(compositor.seen().buffers_committed, 0);

      // The next display: a new connection, and the overlay as the layer shell expects it.
      ShowWindow(window, SW_HIDE);
      ShowWindow(window, SW_SHOWNOACTIVATE);
      EXPECT_TRUE(present());
      EXPECT_EQ(compositor.seen().layer_surfaces, 2);
      // In the layer-shell enum, 3 is the overlay layer.
      EXPECT_EQ(compositor.seen().layer, 3);     // overlay
      EXPECT_EQ(compositor.seen().anchor, 0);    // centred
      EXPECT_EQ(compositor.seen().keyboard, 0);  // none
      EXPECT_EQ(compositor.seen().width, 8);
      EXPECT_TRUE(compositor.seen().input_region_set);
      // Input region set yet no rectangles added: the overlay takes no pointer input.
      EXPECT_EQ(compositor.seen().region_rectangles, 0);  // an empty input region
      // Commits are counted on the compositor thread, so the test polls for up to 20 seconds
      // instead of checking once.
      const auto end = std::chrono::steady_clock::now() + 20s;
      while (compositor.seen().buffers_committed == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
      }
      EXPECT_GE(compositor.seen().buffers_committed, 1);
      DestroyWindow(window);
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
    // Cleared only after the window system is gone, so no reconnection can read it afterwards.
    unsetenv("WAYLAND_DISPLAY");
  }
  // Removed after the compositor is destroyed, which also removes the socket's folder contents.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace platform
