/*
 * Runs a headless sway for tests. Start writes a configuration for one output, builds a command
 * line that clears the display variables, sets HOME, XDG_RUNTIME_DIR and the wlroots headless
 * settings, and drops to nobody when run as root. It then polls the runtime folder for the Wayland
 * and IPC sockets and takes screenshots until the output's centre turns black. Screenshot runs
 * grim and decodes its PNG; Message and FocusedNode run swaymsg against the IPC socket. Stop
 * restores the environment and kills sway.
 */
#include "tests/support/sway_compositor.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace test_support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The user and group id the root case switches to, matching setpriv's --reuid and --regid.
constexpr uid_t kNobody = 65534;

// Collects a child's standard output line by line until ReadLine returns nothing. The text counts
// only if the child then exits with code 0 within 20 seconds.
std::optional<std::string> Output(const std::vector<std::string>& argv) {
  ChildProcess child;
  if (!child.Start(argv)) {
    return std::nullopt;
  }
  std::string text;
  for (std::optional<std::string> line; (line = child.ReadLine(20s));) {
    text += *line;
    text += '\n';
  }
  const std::optional<int> code = child.Wait(20s);
  if (!code || *code != 0) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

SwayCompositor::SwayCompositor(int width, int height) : width_(width), height_(height) {
  std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-sway-XXXXXX").string();
  if (mkdtemp(pattern.data())) {
    folder_ = pattern;
  }
}

SwayCompositor::~SwayCompositor() {
  Stop();
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

void SwayCompositor::Stop() {
  // Restores WAYLAND_DISPLAY and DISPLAY first, so they no longer name sway's socket once it is
  // gone.
  environment_.clear();
  if (sway_.pid() > 0) {
    sway_.Kill();
  }
}

bool SwayCompositor::Start() {
  if (folder_.empty()) {
    error_ = "no temporary folder";
    return false;
  }
  const std::filesystem::path config = folder_ / "config";
  std::ofstream(config) << "output * resolution " << width_ << "x" << height_ << "\n"
                        << "output * bg #000000 solid_color\n"
                        << "xwayland disable\n";
  const std::filesystem::path runtime = folder_ / "runtime";
  std::filesystem::create_directories(runtime);
  // The folder must be traversable by others, and the config readable by others, for sway to reach
  // them when it runs as nobody.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all |
                                            std::filesystem::perms::group_exec |
                                            std::filesystem::perms::others_exec);
  std::filesystem::permissions(
      config, std::filesystem::perms::owner_all | std::filesystem::perms::others_read);
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    // sway will not run as root.
    if (chown(runtime.c_str(), kNobody, kNobody) != 0) {
      error_ = "cannot give the runtime folder to nobody";
      return false;
    }
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // env -u drops any display variables that would point at the session the test runs in.
  for (const char* part :
       {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SWAYSOCK"}) {
    argv.emplace_back(part);
  }
  argv.push_back("HOME=" + folder_.string());
  argv.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  for (const char* part : {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                           "WLR_LIBINPUT_NO_DEVICES=1", "/usr/bin/sway", "-c"}) {
    argv.emplace_back(part);
  }
  argv.push_back(config.string());
  // The runtime folder is left accessible to its owner alone.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  if (!sway_.Start(argv, true)) {
    error_ = "sway did not start (packages sway, swaybg)";
    return false;
  }
  // sway makes its Wayland socket and its IPC socket in the runtime folder.
  const auto end = Clock::now() + 20s;
  // One 20 second deadline covers both the socket wait and the background wait below, not 20
  // seconds each.
  while (Clock::now() < end && (socket_.empty() || ipc_.empty())) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(runtime, ignored)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_socket(ignored) && name.starts_with("wayland-")) {
        socket_ = entry.path().string();
      } else if (entry.is_socket(ignored) && name.starts_with("sway-ipc.")) {
        ipc_ = entry.path().string();
      }
    }
    if (socket_.empty() || ipc_.empty()) {
      std::this_thread::sleep_for(20ms);
    }
  }
  if (socket_.empty() || ipc_.empty()) {
    error_ = "sway made no sockets:\n" + sway_.transcript();
    return false;
  }
  environment_.push_back(std::make_unique<ScopedEnvironment>("WAYLAND_DISPLAY", socket_.c_str()));
  environment_.push_back(std::make_unique<ScopedEnvironment>("DISPLAY", nullptr));
  // The background is drawn by swaybg a moment later: wait until the output is black.
  while (Clock::now() < end) {
    // grim's pixels are four bytes each, blue first. For 640x480 the centre's offset is (240 * 640
    // + 320) * 4 = 615680. Only blue, green and red are checked; alpha is ignored.
    if (const auto shot = Screenshot(); shot && shot->width == width_) {
      const std::uint8_t* centre =
          &shot->pixels[(static_cast<std::size_t>(height_ / 2) * width_ + width_ / 2) * 4];
      if (centre[0] == 0 && centre[1] == 0 && centre[2] == 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  error_ = "sway's output did not turn black";
  return false;
}

std::optional<platform::DecodedImage> SwayCompositor::Screenshot() const {
  return Screenshot(0, 0, width_, height_);
}

std::optional<platform::DecodedImage> SwayCompositor::Screenshot(int x, int y, int width,
                                                                 int height) const {
  const std::filesystem::path file = folder_ / "screenshot.png";
  std::error_code ignored;
  // Removes any earlier screenshot, so the file read below is always one grim has just written.
  std::filesystem::remove(file, ignored);
  ChildProcess grim;
  // Uncompressed, so that a screenshot is quick.
  const std::string geometry = std::to_string(x) + "," + std::to_string(y) + " " +
                               std::to_string(width) + "x" + std::to_string(height);
  if (!grim.Start({"/usr/bin/grim", "-l", "0", "-g", geometry, file.string()}) ||
      grim.Wait(20s) != 0) {
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  return platform::DecodePng(bytes);
}

std::optional<std::string> SwayCompositor::Message(
    const std::vector<std::string>& arguments) const {
  // -s points swaymsg at this compositor's IPC socket instead of one taken from the environment.
  std::vector<std::string> argv = {"/usr/bin/swaymsg", "-s", ipc_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Output(argv);
}

// Scans the raw JSON text rather than parsing it. It needs the key, a colon and a space exactly as
// searched for. Given "id": 12, ... "focused": true, the id found last before "focused" yields 12.
std::optional<long> SwayCompositor::FocusedNode() const {
  const std::optional<std::string> tree = Message({"-r", "-t", "get_tree"});
  if (!tree) {
    return std::nullopt;
  }
  // Every node lists its "id" before its "focused".
  const std::size_t focused = tree->find("\"focused\": true");
  if (focused == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t id = tree->rfind("\"id\": ", focused);
  if (id == std::string::npos) {
    return std::nullopt;
  }
  // Skips the six characters of "id": plus the space and parses the number that follows.
  return std::strtol(tree->c_str() + id + 6, nullptr, 10);
}

}  // namespace test_support
