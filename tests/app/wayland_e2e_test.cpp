// Skyramp on a Wayland desktop with no X server at all: a private sway (headless) for the
// overlay, skyramp-ctl reaching the program over the window bus. The hold shows the labelled
// picture pixel for pixel at the output's centre, the fades follow their curves, the focus stays
// where it was, and the program ends in order when the compositor goes away; a compositor
// without the layer shell takes the fallbacks.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/LevelFade.h"
#include "platform/testing/temp_prefix.h"
#include "platform/testing/x11_driver.h"
#include "platform/user32/window_system.h"
#include "tests/app/shown_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/sway_compositor.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using skyramp::testing::kPictureSide;
using skyramp::testing::ShownPicture;
using test_support::ChildProcess;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kNoHook = "KeyTap32: key presses cannot be watched under Wayland";

class WaylandEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    Set("XDG_RUNTIME_DIR", runtime().c_str());
    Set("SKYRAMP_RUNTIME_DIR", nullptr);
    Set("XDG_DATA_HOME", (prefix_.path() / "data").c_str());
    Set("SKYRAMP_MESSAGEBOX", "stderr");
    Set("SKYRAMP_WINDOW_SYSTEM", nullptr);
    Set("DISPLAY", nullptr);
    Set("WAYLAND_DISPLAY", nullptr);
  }
  void TearDown() override {
    if (skyramp_.pid() > 0) {
      Run({CTL_PATH, "close"});
      skyramp_.Wait(20s);
    }
  }

  void Set(const char* name, const char* value) {
    environment_.push_back(std::make_unique<test_support::ScopedEnvironment>(name, value));
  }
  std::filesystem::path runtime() const { return prefix_.path() / "runtime"; }

  static std::optional<int> Run(const std::vector<std::string>& argv) {
    ChildProcess tool;
    if (!tool.Start(argv)) {
      return std::nullopt;
    }
    return tool.Wait(20s);
  }
  static std::string BoardLevel() {
    ChildProcess bios;
    if (!bios.Start({BIOS_PATH, "get", "0x0F080001"})) {
      return "skyramp-bios did not start";
    }
    const std::optional<std::string> line = bios.ReadLine(20s);
    bios.Wait(20s);
    return line.value_or("no answer");
  }
  // Starts skyramp and waits for a line of its debugger output.
  void StartSkyramp(const char* line) {
    ASSERT_TRUE(skyramp_.Start({SKYRAMP_PATH}, true));
    ASSERT_TRUE(skyramp_.ReadUntil(line, 20s)) << skyramp_.transcript();
  }
  // Sends the command until the program's window answers (it may still be starting).
  static bool Ctl(const std::vector<std::string>& argv) {
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
      if (Run(argv) == 0) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  platform::testing::TempPrefix prefix_;
  std::vector<std::unique_ptr<test_support::ScopedEnvironment>> environment_;
  ChildProcess skyramp_;
};

// The alpha s at which the screen shows the picture scaled by s/255 over black, exactly;
// nullopt when it shows no such image.
std::optional<int> ShownAlpha(const platform::DecodedImage& shot,
                              const std::vector<std::uint8_t>& picture) {
  if (shot.width != kPictureSide || shot.height != kPictureSide) {
    return std::nullopt;
  }
  const std::size_t pixels = static_cast<std::size_t>(kPictureSide) * kPictureSide;
  for (int alpha = 0; alpha <= 255; ++alpha) {
    bool same = true;
    for (std::size_t i = 0; i < pixels && same; ++i) {
      for (int c = 0; c < 3 && same; ++c) {
        same = shot.pixels[i * 4 + c] == (picture[i * 4 + c] * alpha + 127) / 255;
      }
    }
    if (same) {
      return alpha;
    }
  }
  return std::nullopt;
}

TEST_F(WaylandEndToEnd, SetLevelReachesSkyrampWithoutXAndTheOverlayFadesOnTheLayerShell) {
  test_support::SwayCompositor sway(kWidth, kHeight);
  ASSERT_TRUE(sway.Start()) << sway.error();
  StartSkyramp(kNoHook);
  ASSERT_NE(skyramp_.transcript().find("window system: Wayland, the overlay on the layer shell; "
                                       "messages between programs over the window bus"),
            std::string::npos)
      << skyramp_.transcript();
  const std::optional<long> focused = sway.FocusedNode();
  ASSERT_TRUE(focused);

  const auto picture = ShownPicture(1, "Ivy Bridge 3.8G");
  ASSERT_TRUE(Ctl({CTL_PATH, "set-level", "1"}));
  // Every frame from the first to the end of the display, as quickly as grim takes them.
  const int left = (kWidth - kPictureSide) / 2;
  const int top = (kHeight - kPictureSide) / 2;
  std::vector<int> alphas;
  int unknown = 0;
  std::optional<Clock::time_point> first_full;
  const auto end = Clock::now() + 30s;
  while (Clock::now() < end) {
    const auto shot = sway.Screenshot(left, top, kPictureSide, kPictureSide);
    ASSERT_TRUE(shot);
    const std::optional<int> alpha = ShownAlpha(*shot, picture);
    if (!alpha) {
      ++unknown;
      continue;
    }
    if (alphas.empty() && *alpha == 0) {
      continue;  // not yet shown
    }
    alphas.push_back(*alpha);
    if (*alpha == 255 && !first_full) {
      first_full = Clock::now();
    }
    // The end: nothing shown after the hold (which lasts 3 s; the show's first paint may
    // come at 255 just before the fade-in starts at 0).
    if (*alpha == 0 && first_full && Clock::now() - *first_full > 1500ms) {
      break;
    }
  }
  EXPECT_EQ(unknown, 0) << "frames that are not the picture at any alpha";
  ASSERT_TRUE(first_full) << "the hold never showed the picture exactly";
  ASSERT_EQ(alphas.back(), 0) << "the overlay did not fade out";
  EXPECT_EQ(BoardLevel(), "0x0F080001 = 1 (Ivy Bridge 3.8G)");
  EXPECT_EQ(sway.FocusedNode(), focused);

  // The alphas rise along the fade-in curve to 255, then fall along the fade-out curve.
  std::set<int> fade_in;
  std::set<int> fade_out;
  for (platform::DWORD t = 0; t < skyramp::kFadeInTime; ++t) {
    fade_in.insert(skyramp::FadeInAlpha(t));
  }
  for (platform::DWORD t = 0; t < skyramp::kFadeOutTime; ++t) {
    fade_out.insert(skyramp::FadeOutAlpha(t));
  }
  fade_out.insert(0);
  // The show's first paint uses the maker's alpha, 255 before the first display.
  std::size_t i = 0;
  if (alphas[0] == 255 && alphas.size() > 1 && alphas[1] < 255) {
    i = 1;
  }
  for (const std::size_t first = i; i < alphas.size() && alphas[i] != 255; ++i) {
    EXPECT_TRUE(fade_in.contains(alphas[i])) << "fade-in alpha " << alphas[i];
    EXPECT_TRUE(i == first || alphas[i] >= alphas[i - 1]);
  }
  int fading_frames = 0;
  for (++i; i < alphas.size(); ++i) {
    if (alphas[i] == 255 && alphas[i - 1] == 255) {
      continue;
    }
    EXPECT_TRUE(fade_out.contains(alphas[i])) << "fade-out alpha " << alphas[i];
    EXPECT_LE(alphas[i], alphas[i - 1]);
    fading_frames += alphas[i] > 0 && alphas[i] < 255 ? 1 : 0;
  }
  const bool faded =
      std::any_of(alphas.begin(), alphas.end(), [](int a) { return a > 0 && a < 255; });
  EXPECT_TRUE(faded) << "no frame of a fade was seen";
  RecordProperty("fade_out_frames_seen", fading_frames);

  // The compositor goes away (the session ends): the program ends in order, as when its X
  // display goes.
  sway.Stop();
  EXPECT_TRUE(skyramp_.ReadUntil("window system: the Wayland compositor went away", 20s))
      << skyramp_.transcript();
  EXPECT_EQ(skyramp_.Wait(20s), platform::kDisplayLostExitCode);
}

// A compositor with what every one has, but no layer shell (as GNOME's): shared memory and
// surfaces. It serves on a socket of its own on a thread of its own.
class PlainCompositor {
 public:
  explicit PlainCompositor(const std::filesystem::path& socket) : display_(wl_display_create()) {
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, nullptr,
                     [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                       wl_resource_create(client, &wl_compositor_interface,
                                          static_cast<int>(version), id);
                     });
    const int fd = socket_listen(socket);
    ok_ = fd >= 0 && wl_display_add_socket_fd(display_, fd) == 0;
    thread_ = std::thread([this] { wl_display_run(display_); });
  }
  ~PlainCompositor() {
    wl_display_terminate(display_);
    thread_.join();
    wl_display_destroy(display_);
  }
  bool ok() const { return ok_; }

 private:
  static int socket_listen(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string native = path.string();
    if (native.size() >= sizeof address.sun_path) {
      return -1;
    }
    std::copy(native.begin(), native.end(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
      return -1;
    }
    return fd;
  }

  wl_display* display_;
  bool ok_ = false;
  std::thread thread_;
};

TEST_F(WaylandEndToEnd, ACompositorWithoutTheLayerShellLeavesTheOverlayToXOrToTheToasts) {
  const std::filesystem::path socket = runtime() / "plain-wayland";
  PlainCompositor compositor(socket);
  ASSERT_TRUE(compositor.ok());
  Set("WAYLAND_DISPLAY", socket.c_str());

  // Without an X display: the notifications.
  StartSkyramp("levels are shown as notifications");
  ASSERT_TRUE(Ctl({CTL_PATH, "close"}));
  EXPECT_EQ(skyramp_.Wait(20s), 0);

  // With one (XWayland's): the X11 overlay.
  platform::testing::XvfbServer server(640, 480);
  ASSERT_TRUE(server.Start()) << server.error();
  ChildProcess on_x;
  ASSERT_TRUE(on_x.Start({SKYRAMP_PATH}, true));
  EXPECT_TRUE(on_x.ReadUntil("the overlay goes through X11 (XWayland)", 20s)) << on_x.transcript();
  EXPECT_TRUE(on_x.ReadUntil("KeyTap32: watching key presses", 20s)) << on_x.transcript();
  EXPECT_NE(on_x.transcript().find(kNoHook), std::string::npos);
  ASSERT_TRUE(Ctl({CTL_PATH, "close"}));
  EXPECT_EQ(on_x.Wait(20s), 0);
}

}  // namespace
